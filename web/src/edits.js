// Undo, redo and A/B compare in the preset bar. Every change made on the panel runs through
// `asStep` (a drag opens its step at the press and closes it at the release), which keeps what
// it changed as one step; what the processor reports (a host's automation, a MIDI controller) is
// no step. The history lasts as long as the processor instance: the native side keeps it between
// openings of the editor, and the A/B record in the project. Opening hands both back and sends
// nothing.
import { currentSettings, paramValue, settingsTarget } from './controls.js';
import { applySettings } from './change.js';
import { JUCE_BACKEND, bootFacts, onNative, remember, sendAb } from './bridge.js';
import { emptyHistory, makeStep, readHistory, record, redo, storedHistory, undo } from './history.js';
import { copyLive, otherSide, readAb, switchSides } from './compare.js';

let history = emptyHistory();
let ab = null;
let el = null;

// The settings and the A/B record as a change begins; for a drag, only its control's value:
// what the processor moves while the pointer is down is no part of the step.
export function openStep(only = null) {
  return only ? { settings: { [only.id]: paramValue(only) }, ab: null } : { settings: currentSettings(), ab };
}

// `burst` names the control of a wheel notch or an arrow key, which may join the last step.
export function closeStep(opened, burst = null) {
  const step = makeStep(opened.settings, currentSettings(), opened.ab, opened.ab && ab);
  keep(record(history, step, burst && { id: burst, at: performance.now() / 1000 }));
}

export function asStep(run, burst = null) {
  const opened = openStep();
  run();
  closeStep(opened, burst);
}

function keep(next) {
  if (next === history) return;
  history = next;
  remember({ history: storedHistory(history) });
  showHistory();
}

function changeAb(next) {
  ab = next;
  sendAb(ab);
  showAb();
}

// Undo or redo, as one gesture round for the settings it sets.
function travel(move) {
  const done = move(history, currentSettings());
  if (!done) return;
  applySettings(settingsTarget(done.values));
  if (done.ab) changeAb(done.ab);
  keep(done.history);
}

function switchAb() {
  asStep(() => {
    const { record: next, target } = switchSides(ab, currentSettings());
    applySettings(settingsTarget(target));
    changeAb(next);
  });
}

function copyAb() {
  asStep(() => changeAb(copyLive(ab, currentSettings())));
}

function showHistory() {
  el.undo.disabled = history.undo.length === 0;
  el.redo.disabled = history.redo.length === 0;
}

function showAb() {
  const other = otherSide(ab.live);
  el.toggle.textContent = ab.live;
  el.toggle.title = `Settings ${ab.live} are live: switch to ${other}`;
  el.toggle.setAttribute('aria-label', el.toggle.title);
  el.copy.textContent = `${ab.live}→${other}`;
  el.copy.title = `Copy settings ${ab.live} over ${other}`;
  el.copy.setAttribute('aria-label', el.copy.title);
}

// Ctrl+Z undoes, Ctrl+Shift+Z and Ctrl+Y redo (Cmd on a Mac), except in a text field, whose own
// undo they are. With nothing to undo or redo the key is left to the host.
function onKey(e) {
  if (!(e.ctrlKey || e.metaKey) || e.altKey || e.target.closest?.('input, textarea')) return;
  const key = e.key.toLowerCase();
  const back = key === 'z' && !e.shiftKey;
  if (!back && !(key === 'z' || (key === 'y' && !e.shiftKey))) return;
  if ((back ? history.undo : history.redo).length === 0) return;
  e.preventDefault();
  travel(back ? undo : redo);
}

// After the processor's boot values are applied: a record missing from the boot object, or
// malformed, leaves A live with B the same as A.
export function installEdits() {
  const byId = (id) => document.getElementById(id);
  el = { undo: byId('undo'), redo: byId('redo'), toggle: byId('abToggle'), copy: byId('abCopy') };
  const facts = bootFacts();
  history = readHistory(facts.history);
  ab = readAb(facts.ab, currentSettings()) ?? { live: 'A', other: currentSettings() };
  showHistory();
  showAb();
  el.undo.addEventListener('click', () => travel(undo));
  el.redo.addEventListener('click', () => travel(redo));
  el.toggle.addEventListener('click', switchAb);
  el.copy.addEventListener('click', copyAb);
  document.addEventListener('keydown', onKey);
  // A project restored while the editor is open, and the whole state again after "ready".
  if (JUCE_BACKEND) {
    onNative('ab', (payload) => {
      const next = readAb(payload, currentSettings());
      if (!next) return;
      ab = next;
      showAb();
    });
  }
}

// For the tests and the web view's developer tools.
export function editState() {
  return { ...storedHistory(history), ab };
}
