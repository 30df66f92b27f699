// The arithmetic behind knob drags, wheel steps, typed values and MIDI-learn results.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { controlById, fmt, pFromValue, valueOf } from '../src/controls.js';
import {
  continuousPosition, dragDetent, learnResultLine, parseTypedValue, readStatus, roundHalfUp, wheelTarget,
} from '../src/pointer.js';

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
});

test('a wheel notch is one whole dB from the rounded value, and clamps at the end stops', () => {
  const cases = [[1.5, -120, 3], [1.5, 3, 1], [0, -1, 1], [-0.6, 53, -2], [18, -100, 19]];
  for (const [value, deltaY, target] of cases) assert.equal(wheelTarget(value, deltaY), target, `${value} ${deltaY}`);
  assert.equal(pFromValue(drive, wheelTarget(18, -100)), 1);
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

test('the readout line when a status ends a learn', () => {
  const bound = { midiLearn: '', midiMap: [{ cc: 7, id: 'drive' }, { cc: 21, id: 'mix' }] };
  const cases = [
    ['mix', bound, 'MIX  -> MIDI CC 21'],
    ['mix', { midiLearn: '', midiMap: [] }, 'MIX  MIDI LEARN - move a control...'], // cancelled
    ['mix', { midiLearn: 'mix', midiMap: [] }, null], // still waiting
    ['', bound, null], // armed and bound between two reports: the page never saw it armed
    ['no_such', { midiLearn: '', midiMap: [] }, null],
  ];
  for (const [prev, status, line] of cases) assert.equal(learnResultLine(prev, status), line, `${prev} ${JSON.stringify(status)}`);
  assert.deepEqual(readStatus({ midiLearn: 3, midiMap: 'x' }), { midiLearn: '', midiMap: [] });
});
