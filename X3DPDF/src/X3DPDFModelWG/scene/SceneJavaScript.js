// Scene script of the 3D artwork: keeps the billboard labels facing the viewer.
//
// Each label stays on its anchor point, parallel to the view plane, upright to the
// camera's up direction and at a constant apparent size. The script also fills in unset
// clipping distances, selects the rotate tool and keeps double-sided rendering on.
//
// The viewer runs this once when it instantiates the artwork; from then on it lives in
// the event handlers that it registers.
//
// Layout rules (the build joins all lines into one line of printable ASCII):
// every statement ends with a semicolon, comments stand on lines of their own, square
// brackets open and close on the same line, and the code stays ES5 (no let, const,
// arrow functions or classes) for the viewer's script engine.
//
// Matrix conventions are the viewer's: a point is a row vector, so a.multiplyInPlace(b)
// applies a first and then b, and the "InPlace" scale and translation append their step
// after the current matrix.

(function () {

var LABEL_PREFIX = "BILLBOARD_LABEL_";
var LABEL_SIZE_FACTOR = 0.0603065;
var LABEL_EVENT_MASK = 28;

// Event bits of a label's event mask.
var EVENT_RENDER = 1;
var EVENT_TOOL = 2;
var EVENT_CAMERA = 4;
var EVENT_SCROLL_WHEEL = 8;
var EVENT_MOUSE_UP = 16;
var EVENT_MOUSE_DRAG = 32;

// A clipping distance counts as set when it is a value of zero or more; the viewer uses
// negative values (and nothing at all) for automatic clipping.
function isDistanceSet(value) {
  return value !== null && value !== undefined && value >= 0;
}

// ---------------------------------------------------------------------------------
// Camera tracker: the camera state that every label update uses, recomputed at most
// once per event and shared by all labels.

function CameraTracker(camera) {
  var tracker = this;
  this.camera = camera;
  this.stale = true;
  this.perspective = true;
  this.focalFactor = 1;
  this.viewPlaneSize = 1;
  this.position = new Vector3(0, 0, 0);
  this.forward = null;
  this.up = null;
  this.near = null;
  this.far = null;

  this.cameraHandler = new CameraEventHandler();
  this.cameraHandler.onEvent = function (event) {
    tracker.camera = event.canvas.getCamera();
    tracker.stale = true;
    tracker.makeCurrent();
  };

  this.renderHandler = new RenderEventHandler();
  this.renderHandler.onEvent = function (event) {
    tracker.camera = event.canvas.getCamera();
    tracker.stale = true;
  };
}

// Recomputes the camera state when it is stale. Without a camera there is nothing to
// read: the state stays stale and the label updates leave their labels alone.
CameraTracker.prototype.makeCurrent = function () {
  var camera = this.camera;
  if (!this.stale || !camera) {
    return;
  }
  this.perspective = camera.projectionType == camera.TYPE_PERSPECTIVE;
  this.focalFactor = 1 / Math.tan(camera.fov / 2);
  this.viewPlaneSize = camera.viewPlaneSize;

  var position = camera.position;
  // The camera's up member is a point: the up direction runs from the position to it.
  var roughUp = camera.up.subtract(position);
  roughUp.normalize();
  var forward = camera.targetPosition.subtract(position);
  forward.normalize();
  var right = roughUp.cross(forward);
  right.normalize();
  var up = forward.cross(right);
  up.normalize();
  this.forward = forward;
  this.up = up;
  this.position = new Vector3(position.x, position.y, position.z);

  var near = camera.near;
  if (!isDistanceSet(near)) {
    near = 0.5 / this.focalFactor;
    camera.near = near;
  }
  var far = camera.far;
  if (!isDistanceSet(far)) {
    var box = scene.computeBoundingBox();
    var centerDistance = box.center.subtract(this.position).length;
    var extent = box.max.subtract(box.center).length;
    far = Math.max(near + extent, centerDistance + extent) * 100;
    camera.far = far;
  }
  this.near = near;
  this.far = far;
  this.stale = false;
};

// ---------------------------------------------------------------------------------
// Parent chains of a label node. A node's chain product is its own transform followed
// by the chain product of its parent, as long as the parent is a node with a name. The
// parent of a top-level node is the scene, which has neither a name nor a transform.

function hasNamedParent(node) {
  var parent = node.parent;
  if (parent === null || parent === undefined || parent.transform === undefined) {
    return false;
  }
  return parent.name !== undefined && parent.name !== "";
}

function chainProduct(node) {
  var product = new Matrix4x4(node.transform);
  if (hasNamedParent(node)) {
    product.multiplyInPlace(chainProduct(node.parent));
  }
  return product;
}

// The chain product without the transform of the top-most named ancestor; the identity
// when the node has no named parent.
function chainProductBelowTop(node) {
  if (!hasNamedParent(node)) {
    return new Matrix4x4();
  }
  var product = new Matrix4x4(node.transform);
  product.multiplyInPlace(chainProductBelowTop(node.parent));
  return product;
}

// ---------------------------------------------------------------------------------
// Label controller: drives one label mesh, a child of a label node.

function LabelController(node, sizeFactor, eventMask) {
  this.node = node;
  // The base translation is a value of its own: the updates overwrite the node's
  // transform, and the anchor must not follow those writes.
  var translation = node.transform.translation;
  this.baseTranslation = new Vector3(translation.x, translation.y, translation.z);
  this.facingAxis = new Vector3(0, 0, 1);
  this.upAxis = new Vector3(0, 1, 0);
  this.pivot = new Vector3(0, 0, 0);
  this.sizeFactor = sizeFactor;
  this.eventMask = eventMask;
  this.marked = true;
}

LabelController.prototype.mark = function (bit) {
  if ((this.eventMask & bit) != 0) {
    this.marked = true;
  }
};

// Places the label mesh at its anchor, facing back along the view direction, upright to
// the camera's up and scaled to its constant apparent size.
LabelController.prototype.update = function (tracker, force) {
  if (!force && !this.marked) {
    return;
  }
  tracker.makeCurrent();
  if (!tracker.camera) {
    return;
  }
  var origin = new Vector3(0, 0, 0);
  var label = this.node.parent;

  var facing = new Matrix4x4();
  facing.setView(origin, this.facingAxis, this.upAxis);

  var chain = chainProduct(label);
  var anchor = chainProductBelowTop(label).transformPosition(this.baseTranslation);

  var scale;
  if (tracker.perspective) {
    var toCamera = tracker.position.subtract(anchor);
    var distance = toCamera.length;
    toCamera.normalize();
    scale = this.sizeFactor * (2 * distance / tracker.focalFactor) * Math.abs(toCamera.dot(tracker.forward));
  } else {
    scale = this.sizeFactor * tracker.viewPlaneSize;
  }

  var view = new Matrix4x4();
  view.setView(origin, tracker.forward.scale(-1), tracker.up);

  var placement = new Matrix4x4();
  placement.translateInPlace(this.pivot.scale(-1));
  placement.scaleInPlace(scale, scale, scale);
  placement.translateInPlace(this.pivot);
  placement.multiplyInPlace(facing);
  placement.multiplyInPlace(view);
  placement.translateInPlace(anchor);
  placement.multiplyInPlace(chain.inverse);
  this.node.transform.set(placement);
  this.marked = false;
};

// ---------------------------------------------------------------------------------
// Label manager: finds the label meshes once and updates them at every rendered frame.

function LabelManager(prefix, tracker) {
  this.prefix = prefix;
  this.tracker = tracker;
  this.controllers = [];
  this.sizeFactor = LABEL_SIZE_FACTOR;
  this.updateAtEveryRender = true;
  this.eventMask = LABEL_EVENT_MASK;
  this.discover();
  this.registerHandlers();
}

// A label node is a node whose name begins with the prefix; the meshes that it labels
// are its direct children that can compute a bounding box.
LabelManager.prototype.discover = function () {
  var count = scene.nodes.count;
  for (var index = 0; index < count; index++) {
    var node = scene.nodes.getByIndex(index);
    if (node.name.indexOf(this.prefix) != 0) {
      continue;
    }
    for (var child = node.firstChild; child; child = child.nextSibling) {
      if (child.computeBoundingBox !== undefined) {
        this.controllers.push(new LabelController(child, this.sizeFactor, this.eventMask));
      }
    }
  }
};

LabelManager.prototype.mark = function (bit) {
  for (var index = 0; index < this.controllers.length; index++) {
    this.controllers[index].mark(bit);
  }
};

LabelManager.prototype.updateAll = function () {
  for (var index = 0; index < this.controllers.length; index++) {
    var controller = this.controllers[index];
    controller.mark(EVENT_RENDER);
    controller.update(this.tracker, this.updateAtEveryRender);
  }
};

LabelManager.prototype.registerHandlers = function () {
  var manager = this;
  var mask = this.eventMask;

  this.mouseHandler = new MouseEventHandler();
  this.mouseHandler.onMouseUp = (mask & EVENT_MOUSE_UP) != 0;
  this.mouseHandler.onMouseMove = (mask & EVENT_MOUSE_DRAG) != 0;
  this.mouseHandler.onEvent = function (event) {
    if (event.isMouseUp) {
      manager.mark(EVENT_MOUSE_UP);
    } else if (event.isMouseMove && (event.leftButtonDown || event.rightButtonDown)) {
      manager.mark(EVENT_MOUSE_DRAG);
    }
  };

  this.renderHandler = new RenderEventHandler();
  this.renderHandler.onEvent = function () {
    manager.updateAll();
  };

  this.cameraHandler = new CameraEventHandler();
  this.cameraHandler.onEvent = function () {
    manager.mark(EVENT_CAMERA);
  };

  this.toolHandler = new ToolEventHandler();
  this.toolHandler.onEvent = function () {
    manager.mark(EVENT_TOOL);
  };

  // The render handler comes first: it alone moves the labels, and what follows may not
  // exist in older viewers.
  runtime.addEventHandler(this.renderHandler);
  if ((mask & (EVENT_MOUSE_UP | EVENT_MOUSE_DRAG)) != 0) {
    runtime.addEventHandler(this.mouseHandler);
  }
  if ((mask & EVENT_CAMERA) != 0) {
    runtime.addEventHandler(this.cameraHandler);
  }
  if ((mask & EVENT_SCROLL_WHEEL) != 0 && typeof ScrollWheelEventHandler != "undefined") {
    this.scrollWheelHandler = new ScrollWheelEventHandler();
    this.scrollWheelHandler.onEvent = function () {
      manager.mark(EVENT_SCROLL_WHEEL);
    };
    runtime.addEventHandler(this.scrollWheelHandler);
  }
  if ((mask & EVENT_TOOL) != 0) {
    runtime.addEventHandler(this.toolHandler);
  }
};

// ---------------------------------------------------------------------------------
// Double-sided rendering, switched on again whenever something turned it off.

function createDoubleSidedHandler() {
  var handler = new RenderEventHandler();
  handler.onEvent = function () {
    if (scene.renderDoubleSided !== true) {
      scene.renderDoubleSided = true;
      scene.update();
    }
  };
  return handler;
}

// ---------------------------------------------------------------------------------
// Start-up. No label moves here: each one is placed at the first rendered frame.

var tracker = new CameraTracker(scene.cameras.getByIndex(0));
runtime.addEventHandler(tracker.cameraHandler);
runtime.addEventHandler(tracker.renderHandler);
runtime.refresh();

runtime.setCurrentTool(runtime.TOOL_NAME_ROTATE);

var labels = new LabelManager(LABEL_PREFIX, tracker);

// Last, because only newer viewers render double-sided.
runtime.addEventHandler(createDoubleSidedHandler());

scene.update();
runtime.refresh();

}());
