// The gauge's reading, its LCD text, the needle's ballistics and the demo beat.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  GLOW_WINDOW_S, VU_CX, VU_CY, VU_GLASS_R, VU_LABELLED, VU_LCD, VU_MARKS, VU_MAX, VU_MIN, VU_MM_PER_PX,
  VU_NEEDLE_LEN, VU_PIVOT_Y, changingRect, demoLevel, drawVuStatic, lcdText, needleTarget, shownReading, stepGlow,
  stepNeedle,
} from '../src/vu.js';

test('LCD text from the meter level, the source switch and the output trim', () => {
  // [input level, on output, live output level, output trim dB, text]
  const cases = [
    [0, false, null, 0, 'IN   -inf'], // the processor's floor: silence
    [0.0125, false, null, 0, 'IN   -39.5'],
    [0, true, null, 6, 'OUT  -inf'], // trim does not lift silence
    [0.5, true, 0, -18, 'OUT  -inf'],
    [1, false, null, 0, 'IN   0.0'],
    [1.3, false, null, 0, 'IN   +3.0'],
    [1.0125, false, null, 0, 'IN   +0.5'],
    [0.999, false, null, 0, 'IN   -0.0'],
    [-0.4875, false, null, 0, 'IN   -inf'],
    [-9, false, null, 0, 'IN   -inf'],
    [0.5, true, null, -18, 'OUT  -38.0'], // no live output: input plus trim
    [1.3, true, null, 6, 'OUT  +3.0'],
    [0.5, true, 0.75, -18, 'OUT  -10.0'], // a live output level makes the trim irrelevant
    [0.5, false, 0.75, -18, 'IN   -20.0'],
  ];
  for (const [level, showOutput, liveOut, trimDb, text] of cases) {
    assert.equal(lcdText(showOutput, shownReading({ level, liveOut, trimDb, showOutput })), text, `${level} ${showOutput} ${liveOut} ${trimDb}`);
  }
});

test('the needle settles on the 0 dB angle after a ~12 % overshoot, and stops at both ends', () => {
  assert.equal(needleTarget(-60), VU_MIN);
  assert.equal(needleTarget(3), VU_MAX);
  assert.equal(needleTarget(12), VU_MAX);
  const target = needleTarget(0);
  assert.ok(Math.abs(target - (VU_MIN + 20 / 23 * (VU_MAX - VU_MIN))) < 1e-12);

  const needle = { angle: VU_MIN, velocity: 0 };
  let furthest = VU_MIN;
  for (let i = 0; i < 180; i++) {
    stepNeedle(needle, target, 1 / 60);
    furthest = Math.min(furthest, needle.angle);
  }
  const overshoot = (target - furthest) / (VU_MIN - target);
  assert.ok(overshoot > 0.1 && overshoot < 0.14, `overshoot ${overshoot}`);
  assert.ok(Math.abs(needle.angle - target) < 1e-3, `after 3 s at ${needle.angle}`);
});

test('the demo beat pushes past 0 dBFS on the first beat of every four only', () => {
  for (let beat = 0; beat < 12; beat++) {
    const peak = demoLevel(beat * 0.6 + 0.001);
    if (beat % 4 === 0) assert.ok(peak > 1, `beat ${beat}: ${peak}`);
    else assert.ok(peak < 0.85, `beat ${beat}: ${peak}`);
    assert.ok(demoLevel(beat * 0.6 + 0.55) < 0.5, `beat ${beat} decays`);
  }
});

// A 2D context that keeps the lines and the numbers drawn on it.
function recordingContext() {
  const lines = [];
  const texts = [];
  let path = [];
  const ctx = new Proxy({}, {
    get(target, name) {
      if (name === 'moveTo') return (x, y) => { path = [[x, y]]; };
      if (name === 'lineTo') return (x, y) => { path.push([x, y]); };
      if (name === 'stroke') return () => { if (path.length === 2) lines.push(path); path = []; };
      if (name === 'fillText') return (text, x, y) => texts.push({ text, x, y });
      if (name === 'createRadialGradient') return () => ({ addColorStop() {} });
      if (name in target) return target[name];
      return () => {};
    },
  });
  return { ctx, lines, texts };
}

test('every printed mark and number sits where the needle points for its reading', () => {
  const { ctx, lines, texts } = recordingContext();
  drawVuStatic(ctx);
  // The needle turns counter-clockwise from straight up; on the canvas (y down) its tip for a
  // rotation r points along (-sin r, -cos r) from the pivot.
  const bearing = ([x, y]) => Math.atan2(-(x - VU_CX), -(y - VU_PIVOT_Y));
  const ticks = lines.filter(([a]) => Math.hypot(a[0] - VU_CX, a[1] - VU_PIVOT_Y) > 100);
  assert.equal(ticks.length, VU_MARKS.length);
  VU_MARKS.forEach((db, i) => {
    for (const end of ticks[i]) assert.ok(Math.abs(bearing(end) - needleTarget(db)) < 1e-9, `tick ${db}`);
  });
  const numbers = texts.filter((t) => /^[-+]?\d+$/.test(t.text));
  assert.deepEqual(numbers.map((t) => Number(t.text)), VU_LABELLED);
  for (const t of numbers) assert.ok(Math.abs(bearing([t.x, t.y]) - needleTarget(Number(t.text))) < 1e-9, `label ${t.text}`);
  // Neighbouring numbers are at least 12 px apart, centre to centre.
  for (let i = 1; i < numbers.length; i++) {
    assert.ok(Math.hypot(numbers[i].x - numbers[i - 1].x, numbers[i].y - numbers[i - 1].y) >= 12, numbers[i].text);
  }
});

// Feeds the glow a level as a function of time at 60 steps a second; returns the levels it showed
// (one entry per change) and whether it was still waiting for the lights at the end.
function runGlow(levelAt, seconds, state = { shown: null, sum: 0, time: 0, low: Infinity, high: -Infinity }) {
  const shown = [];
  let pending = false;
  for (let i = 0; i < seconds * 60; i++) {
    const before = state.shown;
    pending = stepGlow(state, levelAt(i / 60), 1 / 60);
    if (state.shown !== before) shown.push(Number(state.shown.toFixed(3)));
  }
  return { shown, pending, state };
}

test('the glow shows a window mean only a visible step away, or the level once it holds still', () => {
  const W = GLOW_WINDOW_S;
  const cases = [
    // [what is played, seconds, levels shown, still waiting at the end]
    ['a steady level is shown at once and stays', () => 0.5, 3 * W, [0.5], false],
    ['a jump of 0.3 is shown after a window', (t) => (t < W ? 0.5 : 0.8), 2 * W + 0.1, [0.5, 0.8], false],
    // A beat swinging ±0.25 round 0.5 never moves the mean a step: no whole frame for it, and the
    // lights keep waiting for the level to hold still.
    ['a beat round the shown level', (t) => 0.5 + 0.25 * Math.sign(Math.sin(2 * Math.PI * t / 0.6)), 5 * W, [0.5], true],
    // A small change is not a step, but once the level holds still for a window it is shown.
    ['a small change that holds', (t) => (t < W ? 0.5 : 0.55), 3 * W + 0.1, [0.5, 0.55], false],
    // Silence after programme: the lights come back to exactly the silent look.
    ['silence after programme', (t) => (t < 2 * W ? 0.6 : 0), 5 * W, [0.6, 0], false],
  ];
  for (const [name, levelAt, seconds, shown, pending] of cases) {
    const run = runGlow(levelAt, seconds);
    assert.deepEqual(run.shown, shown, name);
    assert.equal(run.pending, pending, name);
  }
});

test('the needle and the digits stay inside the changing rectangle, which stays inside the glass', () => {
  const { left, right, bottom, top } = changingRect();
  const pivot = [0, -(VU_PIVOT_Y - VU_CY) * VU_MM_PER_PX];
  const inside = ([x, y]) => x > left && x < right && y > bottom && y < top;
  for (let r = VU_MAX; r <= VU_MIN + 1e-9; r += (VU_MIN - VU_MAX) / 40) {
    // The needle's tip and the corners of its width at the pivot.
    assert.ok(inside([pivot[0] - VU_NEEDLE_LEN * Math.sin(r), pivot[1] + VU_NEEDLE_LEN * Math.cos(r)]), `tip at ${r}`);
    assert.ok(inside([pivot[0] + 0.11 * Math.cos(r), pivot[1] + 0.11 * Math.sin(r)]), `pivot at ${r}`);
  }
  const lcd = [[VU_LCD.x, VU_LCD.y], [VU_LCD.x + VU_LCD.w, VU_LCD.y + VU_LCD.h]]
    .map(([x, y]) => [(x - VU_CX) * VU_MM_PER_PX, -(y - VU_CY) * VU_MM_PER_PX]);
  for (const corner of lcd) assert.ok(inside(corner), `LCD corner ${corner}`);
  for (const corner of [[left, bottom], [right, bottom], [right, top], [left, top]]) {
    assert.ok(Math.hypot(...corner) < VU_GLASS_R - 0.5, `rectangle corner ${corner} within the glass`);
  }
});
