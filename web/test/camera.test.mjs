import { test } from 'node:test';
import assert from 'node:assert/strict';
import { INTRO_HOLD, approachFraction, fitDistance, heroEase, introClock } from '../src/camera.js';
import { frameDt } from '../src/clock.js';
import { CHASSIS_W, PH, PW } from '../src/dims.js';
import { screenArea } from '../src/stage.js';
import { Box3, PerspectiveCamera, Vector3 } from 'three';

const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg ?? ''} ${a} vs ${b}`);
const establishing = (aspect) => fitDistance(CHASSIS_W * 1.9, PH * 1.55, aspect);
const hero = (aspect) => fitDistance(PW * 1.15, PH * 1.35, aspect);

test('wide windows are fitted by height', () => {
  near(establishing(1), 386, 0.5, 'establishing');
  near(establishing(2.5), establishing(1), 1e-9);
  near(hero(0.49), 336, 0.5, 'hero');
  near(hero(1.6), 336, 0.5, 'hero');
});

test('narrow windows are fitted by width', () => {
  // Below about 0.49 the panel's width is what limits the hero shot; at 0.26 it reaches the
  // orbit controller's 620 mm limit, and at 0.2 the panel no longer fits.
  assert.ok(hero(0.45) > hero(0.49) + 20);
  near(hero(0.26), 629, 5);
  const widthSeen = (d, aspect) => 2 * d * Math.tan(15 * Math.PI / 180) * aspect;
  near(widthSeen(hero(0.3), 0.3), PW * 1.15, 1e-9);
  near(widthSeen(620, 0.2), 66, 0.5);
  // The establishing shot hits 620 mm (about 1.01 d from its target) below about 0.45.
  near(establishing(0.458), 613, 2);
});

// Runs the tour's clock on frames at the given wall-clock times; returns the times at which it
// moved on.
function runTour(frameTimes) {
  let state = { idx: 0, timer: 0, done: false };
  const events = [];
  let lastT = 0;
  for (const now of frameTimes) {
    const prev = state.idx;
    state = introClock(state.idx, state.timer, frameDt(now, lastT));
    lastT = now;
    if (state.idx !== prev || state.done) events.push({ wall: now, shot: state.done ? 'end' : state.idx });
    if (state.done) break;
  }
  return events;
}

const steady = (fps) => Array.from({ length: 20 * fps }, (_, i) => (i + 1) / fps);

test('the tour keeps to the wall clock at any frame rate, and through a clock that jumps', () => {
  // Three shots of 4.4 s: it moves on at 4.4 s and 8.8 s and ends at 13.2 s, each within a frame.
  const jumpy = [];
  for (let t = 0, i = 0; t < 20; i++) jumpy.push(t += [0.016, 0.9, 0.033, 0.4, 0.25, 0.7][i % 6]);
  for (const [name, times, frame] of [['60 fps', steady(60), 1 / 60], ['3 fps', steady(3), 1 / 3], ['jumping', jumpy, 0.9]]) {
    const events = runTour(times);
    assert.deepEqual(events.map((e) => e.shot), [1, 2, 'end'], name);
    events.forEach((e, i) => assert.ok(e.wall >= 4.4 * (i + 1) - 1e-9 && e.wall <= 4.4 * (i + 1) + frame + 1e-9, `${name}: ${e.wall}`));
  }
  // One step across two shot changes lands in the third shot with the time left over.
  const across = introClock(0, 4, 5);
  assert.deepEqual([across.idx, across.done], [2, false]);
  near(across.timer, 0.2, 1e-9);
});

test('frame steps follow the wall clock, never negative, a stall counted as at most a second', () => {
  near(frameDt(1.02, 1.0), 0.02, 1e-12);
  near(frameDt(1.5, 1.0), 0.5, 1e-12);
  assert.equal(frameDt(30, 1.0), 1);
  assert.equal(frameDt(1.0, 1.0), 0);
  assert.equal(frameDt(0.9, 1.0), 0);
});

test('each shot is approached to about 91 % before the tour moves on', () => {
  let remaining = 1;
  for (let i = 0; i < INTRO_HOLD * 60; i++) remaining *= 1 - approachFraction(1 / 60);
  near(1 - remaining, 0.91, 0.005);
});

test('the hero move eases out from full speed to rest', () => {
  assert.equal(heroEase(0), 0);
  assert.equal(heroEase(1), 1);
  near(heroEase(0.5), 0.875, 1e-12);
  const slope = (p) => (heroEase(p + 1e-6) - heroEase(p)) / 1e-6;
  near(slope(0), 3, 1e-3);
  near(slope(1 - 1e-6), 0, 1e-3);
  for (let p = 0; p < 1; p += 0.05) assert.ok(heroEase(p + 0.05) > heroEase(p));
});

test('a changed box is drawn again over its own screen rectangle, padded; one not seen over none, one round the camera over all', () => {
  const camera = new PerspectiveCamera(30, 640 / 880, 1, 4000);
  camera.position.set(0, 0, 300);
  camera.lookAt(0, 0, 0);
  camera.updateMatrixWorld();
  const cube = (x, y, z, r) => new Box3(new Vector3(x - r, y - r, z - r), new Vector3(x + r, y + r, z + r));
  // 880 px over 2 * 295 * tan 15 deg: 5.57 px per mm at the cube's near face, so 55.7 px wide,
  // and 2 px more on each side.
  const area = screenArea([cube(0, 0, 0, 5)], camera, 640, 880);
  near(area.x + area.w / 2, 320, 1, 'centre x');
  near(area.y + area.h / 2, 440, 1, 'centre y');
  near(area.w, 55.7 + 4, 1.5, 'width');
  near(area.h, 55.7 + 4, 1.5, 'height');
  // Two boxes: the rectangle holding both; a box above the centre is higher on the screen.
  const both = screenArea([cube(0, 0, 0, 5), cube(0, 30, 0, 5)], camera, 640, 880);
  assert.ok(both.y < area.y - 150 && both.y + both.h === area.y + area.h, JSON.stringify(both));
  for (const [boxes, expected] of [
    [[], null],
    [[new Box3()], null],
    [[cube(400, 0, 0, 5)], null],
    [[cube(0, 0, 300, 5)], { x: 0, y: 0, w: 640, h: 880 }],
  ]) assert.deepEqual(screenArea(boxes, camera, 640, 880), expected);
  // Clipped to the canvas.
  const edge = screenArea([cube(-150, 0, 0, 100)], camera, 640, 880);
  assert.ok(edge.x === 0 && edge.w < 640, JSON.stringify(edge));
});
