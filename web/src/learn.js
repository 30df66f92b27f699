// MIDI learn from the panel: arming from a right-click, the result or the cancel shown in the
// readout whatever order the processor's reports arrive in, cancelling and forgetting a binding.
import { controlById } from './controls.js';
import { JUCE_BACKEND, onNative, sendMidiLearn } from './bridge.js';
import { setReadout } from './hud.js';

export const LEARN_PROMPT = 'MIDI LEARN - move a control...';

let status = { midiLearn: '', midiMap: [] };
let pending = null; // { id, cc, seenArmed }: the learn this page asked for, until its outcome

// A status as the processor sends it, with anything malformed read as "nothing armed, no map".
export function readStatus(payload) {
  return {
    midiLearn: typeof payload.midiLearn === 'string' ? payload.midiLearn : '',
    midiMap: Array.isArray(payload.midiMap) ? payload.midiMap.filter((m) => m && typeof m.id === 'string') : [],
  };
}

export function boundCc(st, id) {
  const m = st.midiMap.find((e) => e.id === id);
  return m ? m.cc : null;
}

// Where a learn the page asked for stands after a report: 'waiting', 'bound' or 'cancelled'. A
// report may have left the processor before it heard the request, so one that shows the learn
// neither armed nor its binding changed ends it only after an earlier report showed it armed.
export function learnStep(learn, st) {
  if (st.midiLearn === learn.id) return { ...learn, seenArmed: true, outcome: 'waiting' };
  const cc = boundCc(st, learn.id);
  if (cc === learn.cc && !learn.seenArmed) return { ...learn, outcome: 'waiting' };
  return { ...learn, cc, outcome: cc === null ? 'cancelled' : 'bound' };
}

function forgetAction(c) {
  const cc = boundCc(status, c.id);
  if (cc === null) return [];
  return [{
    label: `Forget MIDI CC ${cc}`,
    run: () => {
      if (pending?.id === c.id) cancelLearn();
      sendMidiLearn('clear', c.id);
      status = { ...status, midiMap: status.midiMap.filter((m) => m.id !== c.id) };
      setReadout(`${c.label}  MIDI CC ${cc} forgotten`);
    },
  }];
}

function showPrompt(c) {
  setReadout(`${c.label}  ${LEARN_PROMPT}`, [{ label: 'Cancel learn', run: cancelLearn }, ...forgetAction(c)]);
}

export function startLearn(c) {
  const name = c.label || 'METER SOURCE';
  if (!JUCE_BACKEND) {
    setReadout(`${name}  MIDI learn needs the plug-in`);
    return;
  }
  sendMidiLearn('arm', c.id);
  pending = { id: c.id, cc: boundCc(status, c.id), seenArmed: false };
  showPrompt(c);
}

export function cancelLearn() {
  if (!pending) return;
  const c = controlById(pending.id);
  pending = null;
  sendMidiLearn('cancel', '');
  setReadout(`${c.label}  MIDI learn cancelled`, forgetAction(c));
}

export function learnPending() {
  return pending !== null;
}

function onStatus(payload) {
  if (!payload || typeof payload !== 'object') return;
  status = readStatus(payload);
  if (!pending) return;
  const next = learnStep(pending, status);
  if (next.outcome === 'waiting') {
    pending = next;
    return;
  }
  const c = controlById(pending.id);
  pending = null;
  if (next.outcome === 'bound') setReadout(`${c.label}  -> MIDI CC ${next.cc}`, forgetAction(c));
  else setReadout(`${c.label}  MIDI learn cancelled`);
}

export function installLearn() {
  if (JUCE_BACKEND) onNative('status', onStatus);
  // Marked as taken: this Escape cancels the learn and closes nothing else.
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || !pending) return;
    e.preventDefault();
    cancelLearn();
  });
}
