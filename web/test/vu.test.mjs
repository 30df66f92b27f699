// The gauge's reading, its LCD text, the needle's ballistics and the demo beat.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  VU_CX, VU_LABELLED, VU_MARKS, VU_MAX, VU_MIN, VU_PIVOT_Y, demoLevel, drawVuStatic, lcdText, needleTarget, shownReading, stepNeedle,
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
