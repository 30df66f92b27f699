// The camera's life from the reveal to the locked hero framing, run without a browser: real
// three.js camera and orbit controller, stand-ins for the page elements.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { PerspectiveCamera, Vector3 } from 'three';

let instance = 0;

// A fresh copy of the camera module (its tour state is module-wide) wired to fake elements.
async function setUp(width, height) {
  const stageEl = { clientWidth: width, clientHeight: height };
  const elements = {};
  // No bar takes any height: the bottom bar's top is the stage's bottom edge.
  const element = (id) => (elements[id] ||= { id, hidden: false, textContent: '', listeners: {},
    addEventListener(type, fn) { this.listeners[type] = fn; },
    getBoundingClientRect: () => ({ top: stageEl.clientHeight, bottom: 0 }) });
  elements.hudBottom = { ...element('hudBottom'), hidden: true };
  globalThis.document = { getElementById: element };
  const cam = await import(`../src/camera.js?instance=${instance++}`);
  const camera = new PerspectiveCamera(30, 1, 1, 4000);
  const canvas = { style: {}, addEventListener() {}, removeEventListener() {} };
  const controls = cam.createOrbit(camera, canvas);
    const buffer = [];
  const renderer = { setSize: (w, h, updateStyle) => buffer.push([w, h, updateStyle]), setPixelRatio() {} };
  cam.initCamera({ camera, controls, renderer, stageEl });
  // Steps the camera at 60 frames per second for that long, or until `until` holds.
  const run = (seconds, { onFrame = () => {}, until = () => false } = {}) => {
    for (let t = 1 / 60; t <= seconds + 1e-9 && !until(); t += 1 / 60) {
      cam.stepCamera(1 / 60);
      onFrame(t);
    }
  };
  return { cam, camera, controls, stageEl, elements, buffer, run };
}

const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg ?? ''} ${a} vs ${b}`);
const nearVec = (v, [x, y, z], tol, msg) => [v.x, v.y, v.z].forEach((c, i) => near(c, [x, y, z][i], tol, msg));

test('reveal, tour, hand-over and lock, at the editor\'s opening size', async () => {
  const { cam, camera, controls, elements, buffer, run } = await setUp(640, 880);
  cam.onResize();
  near(camera.aspect, 640 / 880, 1e-12);
  assert.deepEqual(buffer.at(-1), [640, 880, false]);

  cam.onResize();
  cam.placeCamera();
  nearVec(camera.position, [162, 22, 355], 1, 'establishing');
  nearVec(controls.target, [0, 6, 0], 1e-9);

  const captions = [];
  let ended = 0;
  run(20, {
    until: () => !cam.introActive,
    onFrame: (t) => {
      if (captions.at(-1)?.kicker !== elements.introKicker.textContent) captions.push({ t, kicker: elements.introKicker.textContent });
      ended = t;
    },
  });
  assert.deepEqual(captions.map((c) => c.kicker), ['', 'EQ SECTION', 'SAVE YOUR SETTINGS']);
  near(captions[1].t, 4.4, 0.05);
  near(captions[2].t, 8.8, 0.05);
  near(ended, 13.2, 0.1);
  assert.match(elements.introBody.textContent, /^The centre screen shows the loaded preset\./);
  assert.equal(cam.introActive, false);
  assert.equal(elements.introHud.hidden, true);
  assert.equal(elements.hudBottom.hidden, false);
  assert.equal(controls.enabled, false);

  // The hand-over starts where the tour left the camera: its first frame covers only the eased
  // fraction of the way to the hero pose.
  const before = camera.position.clone();
  const way = before.distanceTo(new Vector3(-14.71, 15.36, 354.9));
  run(1 / 60);
  near(camera.position.distanceTo(before), cam.heroEase(1 / 60 / 1.1) * way, 0.05);
  run(1.1);
  assert.equal(cam.heroShotActive, true);
  nearVec(camera.position, [-14.71, 15.36, 354.9], 0.1, 'hero');
  assert.equal(controls.enabled, true);
  assert.equal(controls.enableRotate, false);

  // Skipping after the end changes nothing.
  elements.introSkip.listeners.click();
  run(0.5);
  nearVec(camera.position, [-14.71, 15.36, 354.9], 0.1, 'after a late skip');
});

test('a resize during the tour keeps the shots; during the hand-over it cuts to the lock', async () => {
  const { cam, camera, controls, stageEl, elements, run } = await setUp(1000, 1000);
  cam.onResize();
  cam.placeCamera();
  run(2);
  const mid = camera.position.clone();
  stageEl.clientWidth = 500;
  cam.onResize();
  near(camera.aspect, 0.5, 1e-12);
  assert.ok(camera.position.equals(mid), 'the tour camera is not re-placed');
  assert.equal(cam.introActive, true);

  elements.introSkip.listeners.click();
  run(0.3);
  assert.equal(cam.heroShotActive, false);
  cam.onResize();
  assert.equal(cam.heroShotActive, true);
  assert.equal(controls.enabled, true);
  assert.equal(controls.enableRotate, false);
  near(camera.position.distanceTo(controls.target), 386.1, 0.5);
});

test('after the lock a resize undoes any zoom and re-fits; very narrow windows stop at 620 mm', async () => {
  const { cam, camera, controls, stageEl, elements, run } = await setUp(800, 800);
  cam.onResize();
  cam.placeCamera();
  elements.introSkip.listeners.click();
  run(1.2);
  camera.position.lerp(controls.target, 0.2); // a dolly toward the target
  run(0.1);
  cam.onResize();
  near(camera.position.distanceTo(controls.target), 337.6, 0.5);

  stageEl.clientWidth = 160;
  cam.onResize();
  near(camera.position.distanceTo(controls.target), 620, 1e-6);

  stageEl.clientHeight = 0;
  cam.onResize();
  assert.equal(camera.aspect, 160);
});
