// The curve view's geometry, without a browser: the axes, the native side's series as the page
// reads them, the line and the filled shape, and where the band markers sit.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import {
  curveAt, curvePoints, dbToY, freqToX, levelToY, markerPoints, plotArea, pointFreq, readSeries, spectrumOutline,
} from '../src/curve.js';

const PLOT = { x: 30, y: 10, w: 300, h: 180 }; // one decade every 100 px, 5 px a dB
const near = (a, b, msg, tol = 1e-9) => assert.ok(Math.abs(a - b) <= tol, `${msg}: ${a} vs ${b}`);

test('the axes: log frequency from 20 Hz to 20 kHz, the curve\'s ±18 dB, the spectrum\'s floor', () => {
  const cases = [
    // [what, got, want]
    ['20 Hz', freqToX(20, PLOT), 30], ['200 Hz', freqToX(200, PLOT), 130], ['1 kHz', freqToX(1000, PLOT), 30 + 100 * Math.log10(50)],
    ['20 kHz', freqToX(20000, PLOT), 330], ['below the axis', freqToX(5, PLOT), 30], ['above it', freqToX(96000, PLOT), 330],
    ['+18 dB', dbToY(18, PLOT), 10], ['0 dB', dbToY(0, PLOT), 100], ['-6 dB', dbToY(-6, PLOT), 130], ['-18 dB', dbToY(-18, PLOT), 190],
    ['+30 dB', dbToY(30, PLOT), 10], ['-∞ dB', dbToY(-Infinity, PLOT), 190],
    ['0 dBFS', levelToY(0, PLOT), 10], ['-45 dBFS', levelToY(-45, PLOT), 100], ['-90 dBFS', levelToY(-90, PLOT), 190],
    ['silence at -200', levelToY(-200, PLOT), 190], ['no number', levelToY(null, PLOT), 190], ['over 0 dBFS', levelToY(4, PLOT), 10],
  ];
  for (const [what, got, want] of cases) near(got, want, what);
  // The labels' margins leave a plot inside the canvas, even a tiny one.
  assert.deepEqual(plotArea(600, 180), { x: 26, y: 8, w: 566, h: 157 });
  assert.ok(plotArea(10, 10).w >= 1 && plotArea(10, 10).h >= 1);
});

test('a series is read as sent, spaced evenly in log frequency, or not at all', () => {
  near(pointFreq(0, 3, 20, 20000), 20, 'first');
  near(pointFreq(1, 3, 20, 20000), 632.455532, 'middle', 1e-6);
  near(pointFreq(2, 3, 20, 20000), 20000, 'last', 1e-9);
  assert.deepEqual(readSeries({ from: 20, to: 20000, db: [1, null, 'x', -3], eqIn: false }),
    { from: 20, to: 20000, db: [1, -Infinity, -Infinity, -3], eqIn: false });
  assert.equal(readSeries({ from: 20, to: 20000, db: [0, 0] }).eqIn, true);
  for (const bad of [null, {}, { from: 20, to: 20000, db: [0] }, { from: 0, to: 20000, db: [0, 0] },
    { from: 20000, to: 20, db: [0, 0] }, { from: 20, to: 20000, db: 'flat' }, { from: '20', to: 20000, db: [0, 0] }]) {
    assert.equal(readSeries(bad), null, JSON.stringify(bad));
  }
});

test('the curve between its points, at its ends and past them', () => {
  // Points at 20 Hz, 632 Hz and 20 kHz.
  const curve = readSeries({ from: 20, to: 20000, db: [-12, 6, 0], eqIn: true });
  const cases = [
    [20, -12], [632.455532, 6], [20000, 0], [10, -12], [40000, 0],
    [20 * 1000 ** 0.25, -3], [20 * 1000 ** 0.75, 3], // halfway between points, on the log axis
  ];
  for (const [f, want] of cases) near(curveAt(curve, f), want, `${f} Hz`, 1e-6);
  // A level of -∞ next to a number: the nearer point's value, never NaN.
  const deep = readSeries({ from: 20, to: 20000, db: [null, 0, 0] });
  assert.equal(curveAt(deep, 25), -Infinity);
  assert.equal(curveAt(deep, 600), 0);
});

test('the line follows the curve sent, or lies flat at 0 dB without one or with the equaliser out', () => {
  const db = [-18, 0, 12];
  const flat = [[30, 100], [330, 100]];
  assert.deepEqual(curvePoints(readSeries({ from: 20, to: 20000, db, eqIn: true }), PLOT).map(([x, y]) => [Math.round(x), y]),
    [[30, 190], [180, 100], [330, 40]]);
  assert.deepEqual(curvePoints(readSeries({ from: 20, to: 20000, db, eqIn: false }), PLOT), flat);
  assert.deepEqual(curvePoints(null, PLOT), flat);
});

test('the spectrum is a shape closed along the bottom, silence on the floor', () => {
  const outline = spectrumOutline(readSeries({ from: 20, to: 20000, db: [-200, -45, 0] }), PLOT);
  assert.deepEqual(outline.map(([x, y]) => [Math.round(x), y]), [[30, 190], [30, 190], [180, 100], [330, 10], [330, 190]]);
});

test('the markers: the high-pass on the curve as drawn, each band at its frequency and gain', () => {
  const values = { hpf: 20 * 10 ** 0.5, lf_freq: 2000, lf_gain: 6, mid_freq: 20, mid_gain: -30, hf_freq: 20000, hf_gain: 0 };
  // A point a decade: -18 dB at 20 Hz, -6 at 200 Hz, so -12 halfway between them on the log axis.
  const curve = readSeries({ from: 20, to: 20000, db: [-18, -6, 0, 0] });
  const placed = (c) => markerPoints(values, c, PLOT).map(({ label, x, y }) => [label, Math.round(x), Math.round(y)]);
  assert.deepEqual(placed(curve), [['HPF', 80, 160], ['LF', 230, 70], ['MID', 30, 190], ['HF', 330, 100]]);
  // A flat line carries the high-pass marker at 0 dB; the bands keep their gains.
  for (const c of [null, { ...curve, eqIn: false }]) {
    assert.deepEqual(placed(c), [['HPF', 80, 100], ['LF', 230, 70], ['MID', 30, 190], ['HF', 330, 100]]);
  }
});
