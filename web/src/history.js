// The undo history of the changes made on the panel. A step keeps what one change did to each
// setting it changed, { id, before, after } in the setting's own units, and for an A/B switch or
// copy the A/B record before and after. Undo puts back the settings a step changed, except those
// moved since by what is no step (a host's automation, a MIDI controller): their value no longer
// equals the step's result. Redo likewise the other way. The history is a plain object, so that
// the native side can keep it for as long as the processor instance lives; these functions never
// change one, they return the next.
import { SETTINGS, controlById, sameSetting } from './controls.js';
import { readAb, sameRecord } from './compare.js';

export const HISTORY_CAP = 100;
// Wheel notches or arrow keys on one control are one step until they pause for this long.
export const BURST_GAP_S = 0.5;

// `burst`, { id, at } (seconds), is set while the last step may still grow by the notches or keys
// of a burst.
export function emptyHistory() {
  return { undo: [], redo: [], burst: null };
}

// The step from the settings before a change and after it (values by id; only those named before
// count) and from the A/B records around it; null for a change that changed nothing.
export function makeStep(before, after, abBefore = null, abAfter = null) {
  const changes = SETTINGS.filter((c) => c.id in before && !sameSetting(c, before[c.id], after[c.id]))
    .map((c) => ({ id: c.id, before: before[c.id], after: after[c.id] }));
  const ab = abBefore && abAfter && !sameRecord(abBefore, abAfter) ? { before: abBefore, after: abAfter } : null;
  if (changes.length === 0 && !ab) return null;
  return ab ? { changes, ab } : { changes };
}

// A burst's next step laid over the burst's step so far: each setting from where it was before
// the burst to where it is now. Null once the burst has come back to where it began.
function joined(step, next) {
  const changes = step.changes.map((c) => ({ ...c }));
  for (const n of next.changes) {
    const c = changes.find((k) => k.id === n.id);
    if (c) c.after = n.after;
    else changes.push(n);
  }
  const kept = changes.filter((c) => !sameSetting(controlById(c.id), c.before, c.after));
  return kept.length > 0 ? { changes: kept } : null;
}

// Keeps a step (a null one changes nothing); a new step clears what could be redone. A step
// with `burst` ({ id, at }: the control and the time) joins the last one when that is of the same
// control's burst, at most BURST_GAP_S before.
export function record(history, step, burst = null) {
  if (!step) return history;
  const last = history.burst;
  if (burst && last && last.id === burst.id && burst.at - last.at <= BURST_GAP_S) {
    const merged = joined(history.undo.at(-1), step);
    const undo = history.undo.slice(0, -1);
    // A burst that came back to where it began is no step, and the next notch begins a new one.
    if (!merged) return { undo, redo: [], burst: null };
    return { undo: [...undo, merged], redo: [], burst };
  }
  return { undo: [...history.undo, step].slice(-HISTORY_CAP), redo: [], burst };
}

// Undo or redo: the history after it, the settings to set ({ id: value }) and the A/B record to
// restore (null for a step without one); null when there is nothing to take back or do again.
// `current` holds every setting's value now.
function travel(history, current, back) {
  const from = back ? history.undo : history.redo;
  const step = from.at(-1);
  if (!step) return null;
  const [was, now] = back ? ['after', 'before'] : ['before', 'after'];
  const values = {};
  for (const c of step.changes) {
    if (sameSetting(controlById(c.id), current[c.id], c[was])) values[c.id] = c[now];
  }
  const rest = from.slice(0, -1);
  const next = back
    ? { undo: rest, redo: [...history.redo, step], burst: null }
    : { undo: [...history.undo, step], redo: rest, burst: null };
  return { history: next, values, ab: step.ab ? step.ab[now] : null };
}

export function undo(history, current) {
  return travel(history, current, true);
}

export function redo(history, current) {
  return travel(history, current, false);
}

// What the native side keeps between openings of the editor.
export function storedHistory(history) {
  return { undo: history.undo, redo: history.redo };
}

function readChange(c) {
  if (!c || typeof c !== 'object' || !controlById(c.id)?.setting) return null;
  if (!Number.isFinite(c.before) || !Number.isFinite(c.after)) return null;
  return { id: c.id, before: c.before, after: c.after };
}

function readStep(s) {
  if (!s || typeof s !== 'object') return null;
  const changes = Array.isArray(s.changes) ? s.changes.map(readChange).filter(Boolean) : [];
  const before = readAb(s.ab?.before);
  const after = readAb(s.ab?.after);
  if (before && after) return { changes, ab: { before, after } };
  return changes.length > 0 ? { changes } : null;
}

// A history as the native side hands it back, read without trusting it: what is not a step, or
// not a change of a setting, is dropped, and the rest is kept up to the cap.
export function readHistory(stored) {
  const steps = (list) => (Array.isArray(list) ? list.map(readStep).filter(Boolean).slice(-HISTORY_CAP) : []);
  return { undo: steps(stored?.undo), redo: steps(stored?.redo), burst: null };
}
