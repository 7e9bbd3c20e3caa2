// Behaviour tests of the scene script, run under Node.js against the viewer model.
//   node run.js <generated .cxx holding the embedded script> <readable SceneJavaScript.js>
// The script under test is the one-line text embedded in the generated C++ source, so
// that what ships is what is tested; without that file the readable source is joined the
// way the build joins it, with a warning.
'use strict';

const assert = require('assert');
const fs = require('fs');
const { Vector3, Matrix4x4, Node, Mesh, Camera, createViewer } = require('./viewer-api');

const [cxxPath, jsPath] = process.argv.slice(2);
if (!cxxPath && !jsPath) {
  console.error('usage: node run.js <generated.cxx> <SceneJavaScript.js>');
  process.exit(2);
}

// The build's joining rule: trim every line, drop blank lines and whole-line // comments,
// join with one space.
function joinLikeBuild(source) {
  return source.split(/\r?\n/).map((l) => l.trim())
    .filter((l) => l !== '' && !l.startsWith('//')).join(' ');
}

function extractEmbedded(cxx) {
  const begin = cxx.indexOf('R"JS(');
  const end = cxx.lastIndexOf(')JS"');
  if (begin < 0 || end < begin) throw new Error(cxxPath + ': no R"JS(...)JS" literal found');
  return cxx.slice(begin + 5, end);
}

const readable = jsPath && fs.existsSync(jsPath) ? fs.readFileSync(jsPath, 'utf8') : null;
let script;
if (cxxPath && fs.existsSync(cxxPath)) {
  script = extractEmbedded(fs.readFileSync(cxxPath, 'utf8'));
} else if (readable !== null) {
  console.warn('warning: ' + cxxPath + ' does not exist; testing the readable source joined as the build would');
  script = joinLikeBuild(readable);
} else {
  console.error('neither ' + cxxPath + ' nor ' + jsPath + ' exists');
  process.exit(2);
}

// --- a minimal harness -----------------------------------------------------------------
const tests = [];
function test(name, fn) { tests.push({ name, fn }); }

const TOL = 1e-9;
function close(actual, expected, what, tol) {
  assert.ok(Math.abs(actual - expected) <= (tol === undefined ? TOL : tol) * Math.max(1, Math.abs(expected)),
            `${what}: expected ${expected}, got ${actual}`);
}
function closeVec(actual, expected, what, tol) {
  close(actual.x, expected.x, what + '.x', tol);
  close(actual.y, expected.y, what + '.y', tol);
  close(actual.z, expected.z, what + '.z', tol);
}
function unit(v) { const r = new Vector3(v.x, v.y, v.z); r.normalize(); return r; }
function v3(x, y, z) { return new Vector3(x, y, z); }
function row(m, i) { return v3(m.m[i * 4], m.m[i * 4 + 1], m.m[i * 4 + 2]); }
function sameMatrix(a, b) { return a.m.every((x, i) => Math.abs(x - b.m[i]) < 1e-12); }

// One label node under parent with one mesh child at translation t0.
function addLabel(parent, t0, name) {
  const label = parent.add(new Node(name === undefined ? 'BILLBOARD_LABEL_' : name));
  const mesh = label.add(new Mesh('text', Matrix4x4.translation(t0.x, t0.y, t0.z)));
  return { label, mesh };
}

// The camera frame that a label must take: facing back along the view direction, upright
// to the camera's up made orthogonal to it, right-handed.
function cameraFrame(camera) {
  const f = unit(camera.targetPosition.subtract(camera.position));
  const u0 = unit(camera.up.subtract(camera.position));
  const u = unit(u0.subtract(f.scale(u0.dot(f))));
  return { f, u, right: f.cross(u) };
}

// Checks that a mesh's world transform places it at anchor, oriented to the camera and
// scaled uniformly by scale; returns the measured scale.
function checkPlacement(mesh, camera, anchor, scale, what) {
  const w = mesh.world();
  const { f, u, right } = cameraFrame(camera);
  const sx = row(w, 0).length, sy = row(w, 1).length, sz = row(w, 2).length;
  close(sy, sx, what + ' uniform scale y', 1e-9);
  close(sz, sx, what + ' uniform scale z', 1e-9);
  if (scale !== undefined) close(sx, scale, what + ' scale', 1e-6);
  closeVec(unit(row(w, 2)), f.scale(-1), what + ' local +z toward the viewer', 1e-9);
  closeVec(unit(row(w, 1)), u, what + ' local +y along the camera up', 1e-9);
  closeVec(unit(row(w, 0)), right, what + ' local +x to the screen right', 1e-9);
  if (anchor !== undefined) closeVec(w.translation, anchor, what + ' anchor', 1e-9);
  return sx;
}

// --- the shipped text ------------------------------------------------------------------

test('shipped text is one line of printable ASCII holding the fixed literals', () => {
  assert.ok(script.length > 0, 'script is empty');
  assert.ok(/^[\x20-\x7e]*$/.test(script), 'script holds characters outside printable 7-bit ASCII');
  assert.ok(!script.endsWith(' ') && !script.startsWith(' '), 'script has leading or trailing blanks');
  for (const literal of ['"BILLBOARD_LABEL_"', '0.0603065', '28', 'TOOL_NAME_ROTATE', 'renderDoubleSided'])
    assert.ok(script.includes(literal), 'script lacks ' + literal);
});

test('shipped text is the readable source joined by the build', () => {
  if (readable === null || !fs.existsSync(cxxPath)) return;
  const joined = joinLikeBuild(readable);
  if (joined === script) return;
  let i = 0;
  while (i < joined.length && joined[i] === script[i]) ++i;
  assert.fail('embedded text differs from the joined source at character ' + i + ': source "' +
              joined.slice(Math.max(0, i - 40), i + 40) + '", embedded "' +
              script.slice(Math.max(0, i - 40), i + 40) + '" (rebuild, or check the line layout rules)');
});

test('script stays within ES5 syntax', () => {
  // Strip string literals before looking for later keywords and tokens.
  const code = script.replace(/"(?:[^"\\]|\\.)*"|'(?:[^'\\]|\\.)*'/g, '""');
  for (const [pattern, what] of [[/\blet\s/, 'let'], [/\bconst\s/, 'const'], [/=>/, 'arrow function'],
                                 [/\bclass\s/, 'class'], [/`/, 'template literal'], [/\.\.\./, 'spread'],
                                 [/\/\//, 'a // comment joined into the code']])
    assert.ok(!pattern.test(code), 'script uses ' + what);
  // Must parse as a classic script (not a module) in the engine.
  new (require('vm').Script)(script);
});

// --- start-up --------------------------------------------------------------------------

test('start-up registers the handlers in order, selects the rotate tool and moves no label', () => {
  const viewer = createViewer();
  const { mesh } = addLabel(viewer.root, v3(1, 2, 3));
  const before = new Matrix4x4(mesh.transform);
  viewer.run(script);
  assert.deepStrictEqual(viewer.log, [
    'add:CameraEventHandler', 'add:RenderEventHandler', 'refresh', 'tool:Rotate',
    'add:RenderEventHandler', 'add:MouseEventHandler', 'add:CameraEventHandler',
    'add:ScrollWheelEventHandler', 'add:RenderEventHandler', 'update', 'refresh']);
  const mouse = viewer.handlers.find((h) => h instanceof viewer.classes.MouseEventHandler);
  assert.strictEqual(mouse.onMouseUp, true, 'mouse-up delivery');
  assert.strictEqual(mouse.onMouseMove, false, 'mouse-move delivery');
  assert.ok(viewer.handlers.every((h) => typeof h.onEvent === 'function'), 'a handler has no onEvent');
  assert.ok(!viewer.handlers.some((h) => h instanceof viewer.classes.ToolEventHandler), 'tool handler registered');
  assert.strictEqual(viewer.runtime.currentTool, 'Rotate');
  assert.ok(sameMatrix(mesh.transform, before), 'a label moved before the first render');
  assert.strictEqual(viewer.cameras[0].clippingWrites.length, 0, 'near or far written at start-up');
});

test('a viewer without the newer members still moves the labels', () => {
  const viewer = createViewer({ olderViewer: true });
  const { mesh } = addLabel(viewer.root, v3(0, 0, -10));
  viewer.run(script);
  assert.ok(!viewer.log.includes('add:ScrollWheelEventHandler'), 'scroll-wheel handler registered');
  viewer.render();
  checkPlacement(mesh, viewer.cameras[0], v3(0, 0, -10), undefined, 'older viewer');
});

test('a scene without labels still gets the rotate tool, double-sided rendering and clipping', () => {
  const viewer = createViewer({ boundingBox: { center: v3(0, 0, -10), max: v3(3, 4, -10) } });
  viewer.root.add(new Mesh('part'));
  viewer.run(script);
  viewer.render();
  assert.strictEqual(viewer.runtime.currentTool, 'Rotate');
  assert.strictEqual(viewer.scene.renderDoubleSided, true);
  viewer.cameraEvent();
  close(viewer.cameras[0].near, 0.5, 'near');
  close(viewer.cameras[0].far, 1500, 'far');
});

// --- discovery ---------------------------------------------------------------------------

test('labels are found by name prefix at start-up; only direct mesh children are driven', () => {
  const viewer = createViewer({ cameras: [new Camera({ position: v3(0, 0, 10), targetPosition: v3(0, 0, 0),
                                                      up: v3(0, 11, 10) })] });
  const root = viewer.root;
  const cases = [
    { name: 'BILLBOARD_LABEL_', driven: true },
    { name: 'BILLBOARD_LABEL_42 Surface finish', driven: true },
    { name: 'xBILLBOARD_LABEL_', driven: false },
    { name: 'Part BILLBOARD_LABEL_', driven: false },
    { name: 'billboard_label_', driven: false },
    { name: 'BILLBOARD_LABEL', driven: false },
    { name: 'Bracket', driven: false },
  ];
  for (const c of cases) c.mesh = addLabel(root, v3(1, 1, 1), c.name).mesh;
  // A label node with a mesh, a plain node and, below the plain node, a mesh grandchild.
  const mixed = root.add(new Node('BILLBOARD_LABEL_mixed'));
  const plain = mixed.add(new Node('group', Matrix4x4.translation(0, 1, 0)));
  const grandchild = plain.add(new Mesh('deep', Matrix4x4.translation(1, 0, 0)));
  const secondMesh = mixed.add(new Mesh('text', Matrix4x4.translation(2, 0, 0)));
  cases.push({ name: 'plain child', mesh: plain, driven: false },
             { name: 'grandchild mesh', mesh: grandchild, driven: false },
             { name: 'mesh after a plain sibling', mesh: secondMesh, driven: true });
  for (const c of cases) c.before = new Matrix4x4(c.mesh.transform);

  viewer.run(script);
  // Labels that appear, or get their name, after start-up are not picked up.
  const late = addLabel(root, v3(1, 1, 1)).mesh;
  const renamed = cases.find((c) => c.name === 'Bracket');
  renamed.mesh.parent.name = 'BILLBOARD_LABEL_renamed';
  cases.push({ name: 'added after start-up', mesh: late, before: new Matrix4x4(late.transform), driven: false });
  viewer.render();
  for (const c of cases)
    assert.strictEqual(!sameMatrix(c.mesh.transform, c.before), c.driven, `"${c.name}" driven`);
});

// --- scale, orientation, anchor ---------------------------------------------------------

test('scale is 1.20613, 0.603065 and 6.03065 in the reference perspective and orthographic cases', () => {
  const off60 = v3(10 * Math.sin(Math.PI / 3), 0, -10 * Math.cos(Math.PI / 3));
  const cases = [
    { what: 'perspective, 10 ahead', camera: {}, anchor: v3(0, 0, -10), scale: 1.20613 },
    { what: 'perspective, 10 at 60 degrees (depth 5)', camera: {}, anchor: off60, scale: 0.603065 },
    { what: 'perspective, fov 60 degrees, 10 ahead', camera: { fov: Math.PI / 3 }, anchor: v3(0, 0, -10),
      scale: 0.0603065 * 20 * Math.tan(Math.PI / 6) },
    { what: 'orthographic, 10 ahead', camera: { projectionType: 'orthographic', viewPlaneSize: 100 },
      anchor: v3(0, 0, -10), scale: 6.03065 },
    { what: 'orthographic, 60 degrees off', camera: { projectionType: 'orthographic', viewPlaneSize: 100 },
      anchor: off60, scale: 6.03065 },
    { what: 'orthographic, 1000 ahead', camera: { projectionType: 'orthographic', viewPlaneSize: 100 },
      anchor: v3(0, 0, -1000), scale: 6.03065 },
  ];
  for (const c of cases) {
    const camera = new Camera(c.camera);
    const viewer = createViewer({ cameras: [camera] });
    const { mesh } = addLabel(viewer.root, c.anchor);
    viewer.run(script);
    viewer.render();
    checkPlacement(mesh, camera, c.anchor, c.scale, c.what);
  }
});

test('labels face the viewer, stay upright and keep their apparent size as the camera moves', () => {
  const camera = new Camera({ fov: 0.8 });
  const viewer = createViewer({ cameras: [camera] });
  const anchors = [v3(0, 0, 0), v3(3, -2, 5), v3(-4, 1, -1)];
  const meshes = anchors.map((a) => addLabel(viewer.root, a).mesh);
  viewer.run(script);
  const poses = [
    [v3(0, 0, 20), v3(0, 0, 0), v3(0, 1, 0)],
    [v3(15, 10, 5), v3(1, 0, 0), v3(0, 0, 1)],
    [v3(-3, -25, 2), v3(0, 0, 0), v3(1, 0, 1)],
    // Up not orthogonal to the view direction, and the camera rolled.
    [v3(8, 8, 8), v3(0, 1, 0), v3(0.3, 1, -0.2)],
  ];
  const apparent = 0.0603065 * 2 * Math.tan(0.4);
  for (const [i, [position, target, upDirection]] of poses.entries()) {
    camera.look(position, target, upDirection);
    // No camera event: the render alone must pick up the moved camera.
    viewer.render();
    const f = cameraFrame(camera).f;
    meshes.forEach((mesh, k) => {
      const depth = anchors[k].subtract(position).dot(f);
      const s = checkPlacement(mesh, camera, anchors[k], undefined, `pose ${i} label ${k}`);
      close(s / depth, apparent, `pose ${i} label ${k} apparent size`, 1e-9);
    });
  }
});

test('the render uses the camera of the event canvas', () => {
  const first = new Camera();
  const other = new Camera({ position: v3(10, 0, 0), targetPosition: v3(0, 0, 0), up: v3(10, 0, 1) });
  const viewer = createViewer({ cameras: [first] });
  const { mesh } = addLabel(viewer.root, v3(0, 0, 0));
  viewer.run(script);
  viewer.render(other);
  checkPlacement(mesh, other, v3(0, 0, 0), 0.0603065 * 20, 'other camera');
});

test('the anchor is carried through the named parent chain except its top-most node', () => {
  // Scene > top "Billboards" (translated) > instance (rotated 90 degrees about z, translated)
  // > label node (translated) > mesh at t0.
  const viewer = createViewer({ cameras: [new Camera({ position: v3(0, 0, 50) , targetPosition: v3(0, 0, 0),
                                                      up: v3(0, 1, 50) })] });
  const top = viewer.root.add(new Node('Billboards', Matrix4x4.translation(100, 200, 300)));
  const instance = top.add(new Node('BillboardInstance', Matrix4x4.rotationZ(Math.PI / 2)));
  instance.transform.translateInPlace(v3(0, 5, 0));
  const chained = addLabel(instance, v3(1, 2, 3));
  chained.label.transform.set(Matrix4x4.translation(10, 0, 0));
  // t0 (1,2,3) + label (10,0,0) = (11,2,3); rotated 90 degrees about z: (-2,11,3); + (0,5,0).
  const chainedAnchor = v3(-2, 16, 3);

  // A label node right below the Scene: the anchor is t0 alone and the label node's
  // own translation is cancelled.
  const direct = addLabel(viewer.root, v3(4, 5, 6));
  direct.label.transform.set(Matrix4x4.translation(-7, 8, 9));

  // A label node whose parent has an empty name, below a translated named node.
  const holder = viewer.root.add(new Node('holder', Matrix4x4.translation(0, 0, 1)));
  const unnamed = holder.add(new Node(''));
  const belowUnnamed = addLabel(unnamed, v3(1, 0, 0));
  belowUnnamed.label.transform.set(Matrix4x4.translation(0, 3, 0));

  viewer.run(script);
  const camera = viewer.cameras[0];
  for (let frame = 0; frame < 3; ++frame) {
    // The camera moves between frames; the base translation must not follow the
    // script's own writes into the mesh transforms.
    camera.look(v3(frame * 7, 3, 50), v3(0, 0, 0), v3(0, 1, 0));
    viewer.render();
    checkPlacement(chained.mesh, camera, chainedAnchor, undefined, `frame ${frame} chained`);
    checkPlacement(direct.mesh, camera, v3(4, 5, 6), undefined, `frame ${frame} direct`);
    // H is the identity (no named parent), E is the label node alone: the mesh lands at
    // t0 in the frame of the unnamed parent, which the holder moves by (0,0,1).
    checkPlacement(belowUnnamed.mesh, camera, v3(1, 0, 1), undefined, `frame ${frame} below unnamed`);
  }
});

// --- clipping distances ------------------------------------------------------------------

test('unset near and far are filled in and written into the camera', () => {
  const box = { center: v3(0, 0, -10), max: v3(3, 4, -10) };
  const cases = [
    { what: 'automatic (-1)', near: -1, far: -1, expect: [0.5, 1500], writes: 2 },
    { what: 'undefined and null', near: undefined, far: null, expect: [0.5, 1500], writes: 2 },
    { what: 'fov 60 degrees', fov: Math.PI / 3, near: -1, far: -1, expect: [0.5 * Math.tan(Math.PI / 6), 1500],
      writes: 2 },
    { what: 'near 0 counts as set', near: 0, far: -1, expect: [0, 1500], writes: 1 },
    { what: 'large near wins the maximum', near: 20, far: -3, expect: [20, 2500], writes: 1 },
    { what: 'both set', near: 2, far: 50, expect: [2, 50], writes: 0 },
  ];
  for (const c of cases) {
    for (const trigger of ['camera event', 'render']) {
      const camera = new Camera({ myNear: c.near, myFar: c.far, fov: c.fov || Math.PI / 2 });
      const viewer = createViewer({ cameras: [camera], boundingBox: box });
      if (trigger === 'render') addLabel(viewer.root, v3(0, 0, -10));
      viewer.run(script);
      if (trigger === 'render') viewer.render(); else viewer.cameraEvent();
      const what = `${c.what} (${trigger})`;
      close(camera.near, c.expect[0], what + ' near');
      close(camera.far, c.expect[1], what + ' far');
      assert.strictEqual(camera.clippingWrites.length, c.writes, what + ' writes');
      if (c.writes === 0) assert.strictEqual(viewer.scene.boundingBoxes, 0, what + ' bounding box computed');
    }
  }
});

test('a render makes the camera state stale; it is recomputed once per event for all labels', () => {
  // The camera forgets written clipping distances, so every recompute needs the scene box.
  const camera = new Camera({ persistClipping: false });
  const viewer = createViewer({ cameras: [camera] });
  for (let i = 0; i < 3; ++i) addLabel(viewer.root, v3(i, 0, -5));
  viewer.run(script);
  viewer.render();
  assert.strictEqual(viewer.scene.boundingBoxes, 1, 'recomputes in the first frame');
  viewer.render();
  assert.strictEqual(viewer.scene.boundingBoxes, 2, 'recomputes in the second frame');
  // Events other than camera and render events do not recompute.
  viewer.scrollWheel();
  viewer.mouse({ isMouseUp: true });
  assert.strictEqual(viewer.scene.boundingBoxes, 2, 'recomputes outside camera and render events');
  viewer.cameraEvent();
  assert.strictEqual(viewer.scene.boundingBoxes, 3, 'a camera event recomputes at once');
});

// --- other handlers ----------------------------------------------------------------------

test('double-sided rendering is switched on again whenever it is off', () => {
  const viewer = createViewer({ renderDoubleSided: false });
  viewer.run(script);
  const afterStart = viewer.scene.updates;
  viewer.render();
  assert.strictEqual(viewer.scene.renderDoubleSided, true);
  assert.strictEqual(viewer.scene.updates, afterStart + 1, 'scene updated when switching on');
  viewer.render();
  assert.strictEqual(viewer.scene.updates, afterStart + 1, 'scene updated although already on');
  viewer.scene.renderDoubleSided = false;
  viewer.render();
  assert.strictEqual(viewer.scene.renderDoubleSided, true);
  assert.strictEqual(viewer.scene.updates, afterStart + 2);
});

test('mouse, scroll-wheel, camera and tool events move no label; only renders do', () => {
  const camera = new Camera();
  const viewer = createViewer({ cameras: [camera] });
  const { mesh } = addLabel(viewer.root, v3(0, 0, -10));
  viewer.run(script);
  viewer.render();
  const placed = new Matrix4x4(mesh.transform);
  camera.look(v3(5, 0, 0), v3(0, 0, -10), v3(0, 1, 0));
  viewer.mouse({ isMouseUp: true });
  viewer.mouse({ isMouseMove: true, leftButtonDown: true });
  viewer.mouse({ isMouseDown: true });
  viewer.scrollWheel();
  viewer.cameraEvent();
  viewer.toolEvent('Pan');
  assert.ok(sameMatrix(mesh.transform, placed), 'a label moved outside a render');
  viewer.render();
  checkPlacement(mesh, camera, v3(0, 0, -10), undefined, 'after the next render');
});

test('without a camera the labels keep their transform until a camera is there', () => {
  const viewer = createViewer({ cameras: [] });
  const { mesh } = addLabel(viewer.root, v3(0, 0, -10));
  const initial = new Matrix4x4(mesh.transform);
  viewer.run(script);
  viewer.render(null);
  viewer.cameraEvent(null);
  viewer.render(null);
  assert.ok(sameMatrix(mesh.transform, initial), 'label moved without a camera');
  const camera = new Camera();
  viewer.render(camera);
  checkPlacement(mesh, camera, v3(0, 0, -10), 1.20613, 'with a camera');
  const placed = new Matrix4x4(mesh.transform);
  viewer.render(null);
  assert.ok(sameMatrix(mesh.transform, placed), 'label moved after the camera went away');
});

// --- run -------------------------------------------------------------------------------
let passed = 0, failed = 0;
for (const t of tests) {
  try {
    t.fn();
    ++passed;
    console.log('ok   ' + t.name);
  } catch (e) {
    ++failed;
    console.log('FAIL ' + t.name + '\n     ' + String(e && e.stack || e).split('\n').slice(0, 4).join('\n     '));
  }
}
console.log(`script: ${script.length} characters`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 ? 0 : 1);
