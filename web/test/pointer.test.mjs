// The arithmetic behind knob drags, wheel steps, key steps, typed values and MIDI-learn results.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { controlById, fmt, pFromValue, valueOf } from '../src/controls.js';
import {
  continuousPosition, dragDetent, parseTypedValue, roundHalfUp, wheelPosition, wheelTarget,
} from '../src/pointer.js';
import { learnStep, readStatus } from '../src/learn.js';
import { keyPosition } from '../src/keys.js';

const drive = controlById('drive');

test('a drag moves a dB knob in whole-dB detents of 15 px, halves rounding up', () => {
  // [value at the press, pixels dragged upward, detent]
  const cases = [
    [0, 7, 0], [0, 7.5, 1], [0, 22.4, 1], [0, 22.5, 2], [0, -7.5, 0], [0, -7.6, -1],
    [-4, 15, -3], [17, 400, 18], [0, -1000, -18],
    // From 1.5 dB the knob stands on detent 2 (rounded at the press); the first step is 1 or 3.
    [1.5, 0, 2], [1.5, 7.4, 2], [1.5, 15, 3], [1.5, -0.1, 1],
  ];
  for (const [base, dy, step] of cases) assert.equal(dragDetent(drive, base, dy), step, `${base} dB, ${dy} px`);
  assert.equal(roundHalfUp(1.5), 2);
  assert.equal(roundHalfUp(-1.5), -1);
  // Fine: the travel counts a tenth, and the detents are tenths of a dB.
  for (const [base, dy, step] of [[0, 1.5, 0.1], [0, 0.7, 0], [2, -4.5, 1.7], [-0.05, 0, 0], [17.95, 30, 18]]) {
    assert.equal(dragDetent(drive, base, dy, 0.1), step, `fine: ${base} dB, ${dy} px`);
  }
});

test('a wheel notch is one whole dB from the rounded value, and clamps at the end stops', () => {
  const cases = [[1.5, -120, 3], [1.5, 3, 1], [0, -1, 1], [-0.6, 53, -2], [18, -100, 19]];
  for (const [value, deltaY, target] of cases) assert.equal(wheelTarget(value, deltaY), target, `${value} ${deltaY}`);
  assert.equal(pFromValue(drive, wheelTarget(18, -100)), 1);
  const fine = [[1.5, -120, 1.6], [1.54, 3, 1.4], [0, -1, 0.1], [-0.25, 53, -0.3]];
  for (const [value, deltaY, target] of fine) assert.equal(wheelTarget(value, deltaY, 0.1), target, `fine ${value} ${deltaY}`);
});

test('a wheel notch or an arrow key moves a continuous knob a hundredth of its travel, fine a thousandth', () => {
  const near = (a, b, msg) => assert.ok(Math.abs(a - b) < 1e-12, `${msg}: ${a} vs ${b}`);
  near(wheelPosition(0.5, -1, false), 0.51, 'up');
  near(wheelPosition(0.5, 120, false), 0.49, 'down');
  near(wheelPosition(0.5, -1, true), 0.501, 'fine');
  assert.equal(wheelPosition(1, -1, false), 1);
  const mix = { ...controlById('mix'), p: 0.5 };
  // [key, fine, position after]
  const cases = [['ArrowUp', false, 0.51], ['ArrowRight', true, 0.501], ['ArrowDown', false, 0.49], ['ArrowLeft', false, 0.49],
    ['PageUp', false, 0.6], ['PageDown', true, 0.49], ['Home', false, 0], ['End', true, 1], ['a', false, null], [' ', false, null]];
  for (const [key, fine, p] of cases) {
    const got = keyPosition(mix, key, fine);
    if (p === null) assert.equal(got, null, key);
    else near(got, p, key);
  }
  const db = { ...drive, p: pFromValue(drive, 1.5) };
  assert.equal(valueOf({ ...drive, p: keyPosition(db, 'ArrowUp', false) }), 3);
  assert.ok(Math.abs(valueOf({ ...drive, p: keyPosition(db, 'PageDown', false) }) + 8) < 1e-9);
  assert.ok(Math.abs(valueOf({ ...drive, p: keyPosition(db, 'ArrowUp', true) }) - 1.6) < 1e-9);
});

test('continuous knobs cover their whole travel in 160 px', () => {
  const mix = { ...controlById('mix'), p: pFromValue(controlById('mix'), 50) };
  mix.p = continuousPosition(mix.p, 80);
  assert.equal(valueOf(mix), 100);
  assert.equal(continuousPosition(0.5, -400), 0);
});

test('typed values: decimal comma, trailing text ignored, anything else is no number', () => {
  const cases = [['1,5', 1.5], ['12 dB', 12], ['  -3.25', -3.25], ['.5', 0.5], ['1,5,7', 1.5], ['+4', 4],
    ['abc', null], ['', null], ['dB 12', null], ['Infinity', null]];
  for (const [text, value] of cases) assert.equal(parseTypedValue(text), value, JSON.stringify(text));

  const typed = (id, text) => {
    const c = { ...controlById(id) };
    c.p = pFromValue(c, parseTypedValue(text));
    return fmt(c);
  };
  assert.equal(typed('lf_q', '1,5'), '1.50');
  assert.equal(typed('hf_freq', '99999'), '15000 Hz');
  assert.equal(typed('drive', '1.5'), '+1.5 dB'); // typed values are not snapped to whole dB
});

test('a learn the page asked for ends on the report that shows its result, in any order', () => {
  const st = (armed, map) => ({ midiLearn: armed, midiMap: map });
  const bound21 = [{ cc: 7, id: 'drive' }, { cc: 21, id: 'mix' }];
  // Each case: the binding at the request, the reports in order, the outcome after each.
  const cases = [
    ['armed, then bound', null, [st('mix', []), st('', bound21)], ['waiting', 'bound']],
    ['bound between two reports', null, [st('', bound21)], ['bound']],
    ['a report from before the request, then armed, then cancelled', null, [st('', []), st('mix', []), st('', [])], ['waiting', 'waiting', 'cancelled']],
    ['rebound to another controller', 7, [st('', [{ cc: 7, id: 'mix' }]), st('', [{ cc: 9, id: 'mix' }])], ['waiting', 'bound']],
    ['rebound to the same controller', 21, [st('mix', bound21), st('', bound21)], ['waiting', 'bound']],
    ['another control armed before ours was seen', null, [st('drive', [])], ['waiting']],
    ['replaced by another learn', null, [st('mix', []), st('drive', [])], ['waiting', 'cancelled']],
  ];
  for (const [name, cc, reports, outcomes] of cases) {
    let learn = { id: 'mix', cc, seenArmed: false };
    reports.forEach((report, i) => {
      learn = learnStep(learn, report);
      assert.equal(learn.outcome, outcomes[i], `${name}, report ${i + 1}`);
    });
  }
  assert.equal(learnStep({ id: 'mix', cc: null, seenArmed: false }, st('', bound21)).cc, 21);
  assert.deepEqual(readStatus({ midiLearn: 3, midiMap: 'x' }), { midiLearn: '', midiMap: [] });
});
