// Bridge client: the page's side of the web view's event bridge. Bridged or demo is decided here,
// once, when the module is evaluated.
import { paramValue } from './controls.js';
import { requestStep } from './clock.js';

export const JUCE = (typeof window !== 'undefined' && window.__JUCE__) || null;
export const JUCE_BACKEND = (JUCE && JUCE.backend) || null;

// Set only for the synchronous span in which the processor's values are applied, so that what
// the processor told us is not echoed back to it.
export let applyingFromNative = false;

// Last levels reported by the processor. Without one (the demo) they stay null and the gauge
// plays its demo beat; with one they start from the levels in the boot object (silence, without
// them), so that a page's first frames light the unit for the processor's levels, never for the
// beat.
export let liveMeterIn = JUCE_BACKEND ? 0 : null;
export let liveMeterOut = JUCE_BACKEND ? 0 : null;
if (JUCE_BACKEND) storeMeter(JUCE.initialisationData?.brv720?.[0]?.meter);

export function notifyNative(c) {
  notifyParam(c.id, paramValue(c));
}

// A parameter's new value in its own units, for the processor.
export function notifyParam(id, value) {
  if (!JUCE_BACKEND || applyingFromNative) return;
  JUCE_BACKEND.emitEvent('setParam', { id, value });
}

export function notifyGesture(id, begin) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('gesture', { id, begin });
}

// "arm" asks the processor to bind the next controller that moves to this parameter; "cancel"
// and "clear" undo an armed learn and a binding.
export function sendMidiLearn(action, id) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('midiLearn', { action, id });
}

export function whileApplyingFromNative(apply) {
  applyingFromNative = true;
  try {
    apply();
  } finally {
    applyingFromNative = false;
  }
}

// The boot object's parameter list. The framework hands initialisation data over as a list.
export function bootParams() {
  const data = JUCE && JUCE.initialisationData;
  const boot = data && data.brv720 ? data.brv720[0] : null;
  return (boot && boot.params) || null;
}

// What the editor keeps for this processor instance between its openings, and the A/B record
// the processor keeps in the project. The history and the record are read by their own modules,
// without trusting them.
export function bootFacts() {
  const data = JUCE && JUCE.initialisationData;
  const boot = data && data.brv720 ? data.brv720[0] : null;
  return {
    tourSeen: boot?.tourSeen === true, clicksMuted: boot?.clicksMuted === true, curveOpen: boot?.curveOpen === true,
    history: boot?.history ?? null, ab: boot?.ab ?? null,
    picture: typeof boot?.picture === 'string' ? boot.picture : null,
  };
}

// The environment map ({ width, height, data }) as the processor's process keeps it for every
// opening after the first: a header of two little-endian 32-bit numbers, width and height, then
// the half floats. Null when none is kept or it cannot be read whole: the page then makes its own.
const ENVIRONMENT_HEADER = 8;

export async function fetchKeptEnvironment() {
  const asked = globalThis.__brv720KeptEnvironment; // by the page, before its modules loaded
  if (!JUCE_BACKEND || !asked) return null;
  try {
    const response = await asked;
    const bytes = response?.ok ? await response.arrayBuffer() : new ArrayBuffer(0);
    if (bytes.byteLength < ENVIRONMENT_HEADER) return null;
    const [width, height] = new Uint32Array(bytes, 0, 2);
    if (bytes.byteLength !== ENVIRONMENT_HEADER + width * height * 8) return null;
    return { width, height, data: new Uint16Array(bytes, ENVIRONMENT_HEADER) };
  } catch {
    return null;
  }
}

// Hands a file of the page's own to the processor's process as base64 in parts of a quarter of
// a million characters (whole groups of four, so each part reads on its own): a message of
// megabytes would leave the bridge holding as much for good. Every part carries `also`.
const PART_CHARS = 1 << 18;

function sendInParts(name, blob, also = {}) {
  const reader = new FileReader();
  reader.onload = () => {
    const text = reader.result.slice(reader.result.indexOf(',') + 1);
    const count = Math.ceil(text.length / PART_CHARS);
    for (let index = 0; index < count; index++) {
      const part = text.slice(index * PART_CHARS, (index + 1) * PART_CHARS);
      JUCE_BACKEND.emitEvent(name, { index, count, part, ...also });
    }
  };
  reader.readAsDataURL(blob);
}

// Hands the map this page made to the processor's process, for the openings after this one.
export function keepEnvironment({ width, height, data }) {
  if (!JUCE_BACKEND) return;
  sendInParts('environment', new Blob([new Uint32Array([width, height]), data]));
}

// Hands a picture of the unit at rest (a PNG) to the processor, for this instance's next opening,
// with the page's word for its framing.
export function keepPicture(png, framing) {
  if (!JUCE_BACKEND) return;
  sendInParts('picture', png, { framing });
}

export function remember(facts) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('remember', facts);
}

// The A/B record after the page changed it, so that the processor saves both sides in the project.
export function sendAb(record) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('ab', record);
}

// Turns the processor's analyser on, listening to "in" or "out", or "off": it sends the curve and
// the spectrum only while it is on.
export function sendAnalyser(source) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('analyser', { source });
}

// "listPresets", "savePreset", "renamePreset" and "deletePreset": the user's preset folder is the
// native side's; each is answered with a "presets" event.
export function sendPresetEvent(name, payload) {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent(name, payload);
}

// Tells the processor that every listener is in place: what it sent before that was lost on this
// page, so it sends its whole state again.
export function announceReady() {
  if (!JUCE_BACKEND) return;
  JUCE_BACKEND.emitEvent('ready', {});
}

export function onNative(name, handler) {
  JUCE_BACKEND.addEventListener(name, handler);
}

// A field that is missing or not a number keeps the last level: the needle and the lights must
// never be driven by NaN.
export function storeMeter(levels) {
  if (!levels) return;
  const before = [liveMeterIn, liveMeterOut];
  if (Number.isFinite(levels.in)) liveMeterIn = levels.in;
  if (Number.isFinite(levels.out)) liveMeterOut = levels.out;
  if (liveMeterIn !== before[0] || liveMeterOut !== before[1]) requestStep();
}
