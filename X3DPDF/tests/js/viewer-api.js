// A small model of the 3D JavaScript API of PDF viewers, enough to run the scene script.
//
// Conventions (those of the viewer's published API and of U3D):
// - A Matrix4x4 holds 16 numbers m[row * 4 + column]; a point is a row vector
//   [x y z 1] multiplied on the left, so the translation sits in m[12], m[13], m[14].
// - a.multiplyInPlace(b) sets a to a x b: a point goes through a first, then through b.
//   scaleInPlace and translateInPlace likewise append their step after the matrix.
// - setView(position, direction, up) sets the frame whose rows are the right axis
//   (up x direction, normalised), the up axis (made orthogonal to direction), the
//   normalised direction and the position: local +z maps onto direction, local +y onto up.
// - A node's transform is local, relative to its parent; the world transform of a node
//   is its transform followed by the world transform of its parent.
// - The parent of a top-level node is the Scene, which has no name and no transform.
// - new Matrix4x4() is the identity and new Matrix4x4(m) a copy of the matrix m; any other
//   argument, undefined included, throws.
// - Some members exist only in newer viewers (ScrollWheelEventHandler and
//   Scene.renderDoubleSided); createViewer({ olderViewer: true }) leaves them out.
// - A camera's up member is a point above the camera, not a direction.
'use strict';

const vm = require('vm');

class Vector3 {
  constructor(x, y, z) {
    this.x = x === undefined ? 0 : x;
    this.y = y === undefined ? 0 : y;
    this.z = z === undefined ? 0 : z;
  }
  get length() { return Math.sqrt(this.x * this.x + this.y * this.y + this.z * this.z); }
  set(x, y, z) {
    if (x instanceof Vector3) { this.x = x.x; this.y = x.y; this.z = x.z; }
    else { this.x = x; this.y = y; this.z = z; }
  }
  add(v) { return new Vector3(this.x + v.x, this.y + v.y, this.z + v.z); }
  subtract(v) { return new Vector3(this.x - v.x, this.y - v.y, this.z - v.z); }
  scale(s) { return new Vector3(this.x * s, this.y * s, this.z * s); }
  scaleInPlace(s) { this.x *= s; this.y *= s; this.z *= s; }
  normalize() {
    const l = this.length;
    if (l > 0) { this.x /= l; this.y /= l; this.z /= l; }
  }
  cross(v) {
    return new Vector3(this.y * v.z - this.z * v.y, this.z * v.x - this.x * v.z,
                       this.x * v.y - this.y * v.x);
  }
  dot(v) { return this.x * v.x + this.y * v.y + this.z * v.z; }
}

function product(a, b) {
  const r = new Array(16).fill(0);
  for (let i = 0; i < 4; ++i)
    for (let j = 0; j < 4; ++j)
      for (let k = 0; k < 4; ++k) r[i * 4 + j] += a[i * 4 + k] * b[k * 4 + j];
  return r;
}

function identity() { return [1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]; }

function invert(m) {
  // Gauss-Jordan elimination with partial pivoting.
  const a = m.slice();
  const r = identity();
  for (let c = 0; c < 4; ++c) {
    let p = c;
    for (let i = c + 1; i < 4; ++i) if (Math.abs(a[i * 4 + c]) > Math.abs(a[p * 4 + c])) p = i;
    if (Math.abs(a[p * 4 + c]) < 1e-300) throw new Error('Matrix4x4.inverse of a singular matrix');
    for (let j = 0; j < 4; ++j) {
      [a[c * 4 + j], a[p * 4 + j]] = [a[p * 4 + j], a[c * 4 + j]];
      [r[c * 4 + j], r[p * 4 + j]] = [r[p * 4 + j], r[c * 4 + j]];
    }
    const d = a[c * 4 + c];
    for (let j = 0; j < 4; ++j) { a[c * 4 + j] /= d; r[c * 4 + j] /= d; }
    for (let i = 0; i < 4; ++i) {
      if (i === c) continue;
      const f = a[i * 4 + c];
      for (let j = 0; j < 4; ++j) { a[i * 4 + j] -= f * a[c * 4 + j]; r[i * 4 + j] -= f * r[c * 4 + j]; }
    }
  }
  return r;
}

class Matrix4x4 {
  constructor(...args) {
    if (args.length > 1 || (args.length === 1 && !(args[0] instanceof Matrix4x4)))
      throw new TypeError('new Matrix4x4() takes nothing or a Matrix4x4');
    this.m = args.length === 0 ? identity() : args[0].m.slice();
  }
  static fromArray(a) { const r = new Matrix4x4(); r.m = a.slice(); return r; }
  static translation(x, y, z) { return Matrix4x4.fromArray([1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, y, z, 1]); }
  static scaling(x, y, z) { return Matrix4x4.fromArray([x, 0, 0, 0, 0, y, 0, 0, 0, 0, z, 0, 0, 0, 0, 1]); }
  static rotationZ(angle) {
    const c = Math.cos(angle), s = Math.sin(angle);
    return Matrix4x4.fromArray([c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1]);
  }
  set(...args) {
    if (args.length === 1 && args[0] instanceof Matrix4x4) this.m = args[0].m.slice();
    else if (args.length === 1 && Array.isArray(args[0]) && args[0].length === 16) this.m = args[0].slice();
    else if (args.length === 16) this.m = args.slice();
    else throw new TypeError('Matrix4x4.set takes a matrix, an array of 16 or 16 numbers');
  }
  setIdentity() { this.m = identity(); }
  multiply(n) { return Matrix4x4.fromArray(product(this.m, n.m)); }
  multiplyInPlace(n) { this.m = product(this.m, n.m); }
  scaleInPlace(x, y, z) { this.m = product(this.m, Matrix4x4.scaling(x, y, z).m); }
  translateInPlace(v) { this.m = product(this.m, Matrix4x4.translation(v.x, v.y, v.z).m); }
  get inverse() { return Matrix4x4.fromArray(invert(this.m)); }
  get translation() { return new Vector3(this.m[12], this.m[13], this.m[14]); }
  setView(position, direction, up) {
    const z = new Vector3(direction.x, direction.y, direction.z); z.normalize();
    const x = up.cross(z); x.normalize();
    const y = z.cross(x); y.normalize();
    this.m = [x.x, x.y, x.z, 0, y.x, y.y, y.z, 0, z.x, z.y, z.z, 0, position.x, position.y, position.z, 1];
  }
  transformPosition(p) {
    const m = this.m;
    return new Vector3(p.x * m[0] + p.y * m[4] + p.z * m[8] + m[12],
                       p.x * m[1] + p.y * m[5] + p.z * m[9] + m[13],
                       p.x * m[2] + p.y * m[6] + p.z * m[10] + m[14]);
  }
  transformDirection(p) {
    const m = this.m;
    return new Vector3(p.x * m[0] + p.y * m[4] + p.z * m[8],
                       p.x * m[1] + p.y * m[5] + p.z * m[9],
                       p.x * m[2] + p.y * m[6] + p.z * m[10]);
  }
}

// Scene nodes. Plain nodes have no computeBoundingBox; meshes have one.
class Node {
  constructor(name, transform) {
    this.name = name;
    this.parent = null;
    this.children = [];
    this.myTransform = transform ? new Matrix4x4(transform) : new Matrix4x4();
    this.transformWrites = 0;
  }
  // The viewer hands out the node's own matrix: scripts change it through set().
  get transform() { return this.myTransform; }
  set transform(value) { throw new TypeError('Node.transform is read-only; use transform.set()'); }
  get firstChild() { return this.children.length ? this.children[0] : null; }
  get nextSibling() {
    if (!this.parent) return null;
    const siblings = this.parent.children;
    const i = siblings.indexOf(this);
    return i + 1 < siblings.length ? siblings[i + 1] : null;
  }
  add(child) { child.parent = this; this.children.push(child); return child; }
  // Local-to-world transform through every ancestor node, named or not, up to the Scene.
  world() {
    const w = new Matrix4x4(this.myTransform);
    if (this.parent instanceof Node) w.multiplyInPlace(this.parent.world());
    return w;
  }
}

class Mesh extends Node {
  computeBoundingBox() {
    const c = this.world().translation;
    return { center: c, min: c, max: c };
  }
}

class Camera {
  constructor(options) {
    this.TYPE_PERSPECTIVE = 'perspective';
    this.TYPE_ORTHOGRAPHIC = 'orthographic';
    this.projectionType = 'perspective';
    this.fov = Math.PI / 2;
    this.viewPlaneSize = 1;
    this.position = new Vector3(0, 0, 0);
    this.targetPosition = new Vector3(0, 0, -1);
    this.up = new Vector3(0, 1, 0);
    this.clippingWrites = [];
    // When persistClipping is false the camera forgets written near and far values,
    // as a viewer with automatic clipping may do.
    this.persistClipping = true;
    this.myNear = -1;
    this.myFar = -1;
    Object.assign(this, options || {});
  }
  get near() { return this.myNear; }
  set near(v) { this.clippingWrites.push(['near', v]); if (this.persistClipping) this.myNear = v; }
  get far() { return this.myFar; }
  set far(v) { this.clippingWrites.push(['far', v]); if (this.persistClipping) this.myFar = v; }
  // Places the camera at position looking at target; upDirection is a direction.
  look(position, target, upDirection) {
    this.position = position;
    this.targetPosition = target;
    this.up = position.add(upDirection);
  }
}

class SceneObjectList {
  constructor(items) { this.items = items; }
  get count() { return this.items.length; }
  getByIndex(i) { return this.items[i]; }
}

// Creates a viewer with the given cameras and a bounding box for the scene. Top-level
// nodes are added to viewer.root, which is the Scene itself.
function createViewer(options) {
  options = options || {};
  const log = [];
  const handlers = [];
  const cameras = options.cameras || [new Camera()];
  const box = options.boundingBox || { center: new Vector3(0, 0, 0), max: new Vector3(1, 1, 1) };

  class EventHandler { constructor() { this.onEvent = undefined; } }
  class RenderEventHandler extends EventHandler {}
  class CameraEventHandler extends EventHandler {}
  class ScrollWheelEventHandler extends EventHandler {}
  class ToolEventHandler extends EventHandler {}
  class KeyEventHandler extends EventHandler {}
  class MouseEventHandler extends EventHandler {
    constructor() {
      super();
      this.onMouseDown = false; this.onMouseUp = false; this.onMouseMove = false;
      this.onMouseDoubleClick = false; this.onMouseHit = false; this.onMouseOver = false;
      this.onMouseOut = false; this.reportAllTargets = false; this.target = undefined;
    }
  }

  const scene = {
    children: [],
    add(child) { child.parent = this; this.children.push(child); return child; },
    updates: 0,
    boundingBoxes: 0,
    cameras: new SceneObjectList(cameras),
    get nodes() { return new SceneObjectList(viewer.allNodes()); },
    computeBoundingBox() {
      ++this.boundingBoxes;
      return { center: new Vector3(box.center.x, box.center.y, box.center.z),
               max: new Vector3(box.max.x, box.max.y, box.max.z) };
    },
    update() { ++this.updates; log.push('update'); },
  };

  const runtime = {
    TOOL_NAME_ROTATE: 'Rotate', TOOL_NAME_PAN: 'Pan', TOOL_NAME_ZOOM: 'Zoom',
    currentTool: 'Pan',
    addEventHandler(h) {
      if (!(h instanceof EventHandler)) throw new TypeError('not an event handler');
      handlers.push(h);
      log.push('add:' + h.constructor.name);
    },
    removeEventHandler(h) { const i = handlers.indexOf(h); if (i >= 0) handlers.splice(i, 1); },
    get eventHandlerCount() { return handlers.length; },
    getEventHandler(i) { return handlers[i]; },
    refresh() { log.push('refresh'); },
    setCurrentTool(name) { this.currentTool = name; log.push('tool:' + name); },
  };

  if (!options.olderViewer)
    scene.renderDoubleSided = options.renderDoubleSided === undefined ? false : options.renderDoubleSided;
  const classes = { RenderEventHandler, CameraEventHandler, MouseEventHandler, ToolEventHandler, KeyEventHandler };
  if (!options.olderViewer) classes.ScrollWheelEventHandler = ScrollWheelEventHandler;

  const viewer = {
    root: scene, scene, runtime, handlers, log, cameras, classes,
    allNodes() {
      const out = [];
      (function walk(n) { out.push(n); n.children.forEach(walk); })({ children: scene.children });
      return out.slice(1);
    },
    canvas(camera) {
      return { getCamera() { return camera === undefined ? cameras[0] : camera; } };
    },
    dispatch(type, event) {
      for (const h of handlers.slice()) if (h instanceof type && h.onEvent) h.onEvent(event);
    },
    render(camera) { viewer.dispatch(RenderEventHandler, { canvas: viewer.canvas(camera) }); },
    cameraEvent(camera) { viewer.dispatch(CameraEventHandler, { canvas: viewer.canvas(camera) }); },
    scrollWheel(deltaY) {
      viewer.dispatch(ScrollWheelEventHandler, { canvas: viewer.canvas(), deltaY: deltaY || 1 });
    },
    toolEvent(name) { viewer.dispatch(ToolEventHandler, { canvas: viewer.canvas(), toolName: name }); },
    // Delivers a mouse event to the mouse handlers that asked for its kind.
    mouse(fields) {
      const event = Object.assign({ canvas: viewer.canvas(), isMouseUp: false, isMouseDown: false,
                                    isMouseMove: false, leftButtonDown: false, rightButtonDown: false },
                                  fields);
      for (const h of handlers.slice()) {
        if (!(h instanceof MouseEventHandler) || !h.onEvent) continue;
        if ((event.isMouseUp && h.onMouseUp) || (event.isMouseDown && h.onMouseDown) ||
            (event.isMouseMove && h.onMouseMove))
          h.onEvent(event);
      }
    },
    // Runs a script in a fresh context that holds the viewer's globals.
    run(source) {
      const context = vm.createContext(Object.assign({ scene, runtime, Vector3, Matrix4x4 },
                                                     viewer.classes));
      vm.runInContext(source, context, { filename: 'SceneJavaScript.js' });
      return context;
    },
  };
  return viewer;
}

module.exports = { Vector3, Matrix4x4, Node, Mesh, Camera, createViewer };
