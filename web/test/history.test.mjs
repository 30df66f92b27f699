// The undo history and the A/B record, as plain data: steps, bursts, the cap, redo cleared,
// settings moved by the host left alone, and what the native side hands back read without trust.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { SETTINGS } from '../src/controls.js';
import {
  BURST_GAP_S, HISTORY_CAP, emptyHistory, makeStep, readHistory, record, redo, storedHistory, undo,
} from '../src/history.js';
import { copyLive, readAb, sameRecord, switchSides } from '../src/compare.js';

const DEFAULTS = Object.fromEntries(SETTINGS.map((c) => [c.id, c.def]));
const at = (values) => ({ ...DEFAULTS, ...values });
const keepAll = (h, steps) => steps.reduce((acc, s) => record(acc, s), h);
const ids = (step) => step.changes.map((c) => c.id);

test('a step holds the settings a change moved, before and after; float rounding and the meter source are no change', () => {
  const cases = [
    // [before, after, changes]
    [{}, { drive: 4 }, [{ id: 'drive', before: 0, after: 4 }]],
    [{ eq_in: 1 }, { eq_in: 0, auto_gain: 1 }, [{ id: 'eq_in', before: 1, after: 0 }, { id: 'auto_gain', before: 0, after: 1 }]],
    [{ drive: 4 }, { drive: 4 * (1 + 1e-7) }, null],
    [{ pre_in: 1 }, { pre_in: 0.7 }, null], // both engaged
    [{ hpf: 80 }, { hpf: 80.2 }, [{ id: 'hpf', before: 80, after: 80.2 }]],
  ];
  for (const [before, after, changes] of cases) {
    const step = makeStep(at(before), { ...at(after), meter_src: 1 });
    assert.deepEqual(step, changes && { changes }, JSON.stringify([before, after]));
  }
  // A drag's step holds its own control only, whatever else the processor moved meanwhile.
  assert.deepEqual(makeStep({ drive: 0 }, at({ drive: 2, sat: 5 })), { changes: [{ id: 'drive', before: 0, after: 2 }] });
  // An A/B copy changes no setting, only the record; one that leaves the record as it was is no step.
  const ab = { live: 'A', other: at({ drive: 6 }) };
  assert.deepEqual(makeStep(at({}), at({}), ab, copyLive(ab, at({}))), { changes: [], ab: { before: ab, after: { live: 'A', other: at({}) } } });
  assert.equal(makeStep(at({}), at({}), ab, copyLive(ab, ab.other)), null);
});

test('steps are kept up to the cap, oldest dropped; a new step clears redo; undo and redo move steps between the lists', () => {
  const steps = Array.from({ length: HISTORY_CAP + 5 }, (_, i) => makeStep(at({ mix: i % 100 }), at({ mix: (i % 100) + 0.5 })));
  const full = keepAll(emptyHistory(), steps);
  assert.equal(full.undo.length, HISTORY_CAP);
  assert.equal(full.undo[0], steps[5]);
  assert.equal(full.undo.at(-1), steps.at(-1));

  let h = keepAll(emptyHistory(), steps.slice(0, 3));
  h = undo(h, at({ mix: 2.5 })).history;
  h = undo(h, at({ mix: 1.5 })).history;
  assert.deepEqual([h.undo, h.redo], [[steps[0]], [steps[2], steps[1]]]);
  h = redo(h, at({ mix: 1 })).history;
  assert.deepEqual([h.undo, h.redo], [[steps[0], steps[1]], [steps[2]]]);
  h = record(h, steps[7]);
  assert.deepEqual([h.undo, h.redo], [[steps[0], steps[1], steps[7]], []]);
  assert.equal(record(h, null), h); // a change that changed nothing
  assert.equal(undo(emptyHistory(), DEFAULTS), null);
  assert.equal(redo(h, DEFAULTS), null);
});

test('undo sets back only what is still where the step left it; redo likewise; an A/B step gives its record back', () => {
  const preset = makeStep(at({}), at({ drive: 4, lf_gain: 3, eq_in: 0 }));
  const h = record(emptyHistory(), preset);
  // [settings now, what undo sets]
  const cases = [
    [at({ drive: 4, lf_gain: 3, eq_in: 0 }), { drive: 0, lf_gain: 0, eq_in: 1 }],
    [at({ drive: 4 * (1 + 1e-7), lf_gain: 3, eq_in: 0 }), { drive: 0, lf_gain: 0, eq_in: 1 }], // through the processor
    [at({ drive: 5, lf_gain: 3, eq_in: 0 }), { lf_gain: 0, eq_in: 1 }], // the host moved DRIVE
    [at({ drive: 5, lf_gain: -2, eq_in: 1 }), {}],
  ];
  for (const [now, values] of cases) {
    const done = undo(h, now);
    assert.deepEqual(done.values, values, JSON.stringify(now));
    assert.deepEqual(done.history.redo, [preset]);
    assert.equal(done.ab, null);
  }
  const back = undo(h, at({ drive: 4, lf_gain: 3, eq_in: 0 })).history;
  assert.deepEqual(redo(back, at({ lf_gain: 1 })).values, { drive: 4, eq_in: 0 });

  const a = { live: 'A', other: at({ sat: 6 }) };
  const { record: b, target } = switchSides(a, at({ drive: 2 }));
  assert.deepEqual([b, target], [{ live: 'B', other: at({ drive: 2 }) }, at({ sat: 6 })]);
  const toggled = record(emptyHistory(), makeStep(at({ drive: 2 }), target, a, b));
  const undone = undo(toggled, target);
  assert.deepEqual([undone.values, undone.ab], [{ drive: 2, sat: 0 }, a]);
  assert.deepEqual(redo(undone.history, at({ drive: 2 })).ab, b);
});

test('wheel notches and arrow keys on one control are one step until a pause, another control or another step', () => {
  const notch = (h, id, from, to, t) => record(h, makeStep(at({ [id]: from }), at({ [id]: to })), { id, at: t });
  // [what happens after notches on DRIVE from 0 to 1 at 10 s and 1 to 2 at 10.25 s, the steps kept]
  const cases = [
    ['nothing', (h) => h, [{ drive: [0, 2] }]],
    ['a notch 0.5 s on', (h) => notch(h, 'drive', 2, 3, 10.25 + BURST_GAP_S), [{ drive: [0, 3] }]],
    ['a notch after a longer pause', (h) => notch(h, 'drive', 2, 3, 10.26 + BURST_GAP_S), [{ drive: [0, 2] }, { drive: [2, 3] }]],
    ['a notch on MIX', (h) => notch(h, 'mix', 100, 99, 10.5), [{ drive: [0, 2] }, { mix: [100, 99] }]],
    ['a drag of DRIVE, then a notch', (h) => notch(record(h, makeStep(at({ drive: 2 }), at({ drive: 5 }))), 'drive', 5, 6, 10.5),
      [{ drive: [0, 2] }, { drive: [2, 5] }, { drive: [5, 6] }]],
    ['an undo and a notch', (h) => notch(undo(h, at({ drive: 2 })).history, 'drive', 0, 1, 10.5), [{ drive: [0, 1] }]],
    ['notches back to the start, then one more', (h) => notch(notch(h, 'drive', 2, 0, 10.5), 'drive', 0, -1, 10.6), [{ drive: [0, -1] }]],
  ];
  for (const [name, then, kept] of cases) {
    const h = then(notch(notch(emptyHistory(), 'drive', 0, 1, 10), 'drive', 1, 2, 10.25));
    const shown = h.undo.map((s) => Object.fromEntries(s.changes.map((c) => [c.id, [c.before, c.after]])));
    assert.deepEqual(shown, kept, name);
    assert.deepEqual(h.redo, [], name);
  }
});

test('a stored history comes back as it was kept, and a malformed one never gets through', () => {
  const ab = { live: 'B', other: at({ mix: 40 }) };
  const good = keepAll(emptyHistory(), [makeStep(at({}), at({ drive: 3 })), makeStep(at({}), at({}), ab, { live: 'A', other: at({}) })]);
  const stored = JSON.parse(JSON.stringify(storedHistory(good)));
  assert.deepEqual(readHistory(stored), { ...good, burst: null });

  const step = { changes: [{ id: 'drive', before: 0, after: 3 }] };
  const cases = [
    [undefined, [], []], [null, [], []], ['history', [], []], [{ undo: 'x', redo: {} }, [], []],
    [{ undo: [null, 7, 'x', [], {}, step], redo: [step] }, [step], [step]],
    // Unknown settings, the meter source, the quality and non-numbers are dropped from a step,
    // and a step left with nothing is dropped too.
    [{ undo: [{ changes: [{ id: 'no_such', before: 0, after: 1 }, { id: 'meter_src', before: 0, after: 1 },
      { id: 'quality', before: 0, after: 1 }, { id: 'mix', before: '1', after: 2 }, { id: 'sat', before: 1, after: null }] },
    { changes: [...step.changes, { id: 'hpf', after: 40 }] }] }, [step], []],
    // An A/B record that is not one leaves the step its settings, or drops it.
    [{ undo: [{ changes: step.changes, ab: { before: ab, after: { live: 'C', other: {} } } }, { changes: [], ab: { before: ab } }] }, [step], []],
  ];
  for (const [input, kept, redone] of cases) {
    const h = readHistory(input);
    assert.deepEqual([h.undo, h.redo, h.burst], [kept, redone, null], JSON.stringify(input));
  }
  const long = readHistory({ undo: Array.from({ length: HISTORY_CAP + 20 }, (_, i) => ({ changes: [{ id: 'mix', before: i, after: i + 1 }] })) });
  assert.equal(long.undo.length, HISTORY_CAP);
  assert.equal(long.undo[0].changes[0].before, 20);
});

test('an A/B record handed over is checked: a side must be A or B, values missing are the controls\', others are dropped', () => {
  const now = at({ drive: 5 });
  const cases = [
    [{ live: 'B', other: at({ sat: 3 }) }, { live: 'B', other: at({ sat: 3 }) }],
    [{ live: 'A', other: { sat: 3, mix: 'x', meter_src: 1, no_such: 2 } }, { live: 'A', other: { ...now, sat: 3 } }],
    [{ live: 'a', other: {} }, null], [{ live: 'B' }, null], [{ live: 'B', other: 'x' }, null], [null, null], ['A', null],
  ];
  for (const [raw, read] of cases) assert.deepEqual(readAb(raw, now), read, JSON.stringify(raw));
  assert.deepEqual(readAb({ live: 'A', other: { sat: 3 } }), { live: 'A', other: { sat: 3 } }); // nothing to fill from
  assert.equal(sameRecord({ live: 'A', other: at({ drive: 1 }) }, { live: 'A', other: at({ drive: 1 + 1e-9 }) }), true);
  assert.equal(sameRecord({ live: 'A', other: at({}) }, { live: 'B', other: at({}) }), false);
});
