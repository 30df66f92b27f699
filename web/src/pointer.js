// Pointer interaction on the unit itself: knob drags and wheel steps, switch presses, typed
// values under the knobs and MIDI learn from a right-click. Every change goes through the control
// table, which tells the processor; knob drags are bracketed by gestures so a host can group them.
import { Raycaster, Vector2 } from 'three';
import { CONTROLS, colX, controlById, pFromValue, valueOf } from './controls.js';
import { JUCE_BACKEND, notifyGesture, onNative, requestMidiLearn } from './bridge.js';
import { P } from './dims.js';
import { applyKnobVisual, pickables, setButtonLit } from './unit.js';
import { markFace } from './faceplate.js';
import { setReadout, showReadout } from './hud.js';
import { playKnobClick, playSwitchClick } from './clicks.js';
import * as cam from './camera.js';

export const PX_PER_DB = 15;
export const KNOB_TRAVEL_PX = 160; // the whole travel of a continuous knob
export const SWITCH_SLOP_PX = 5; // a press that drifts this far is not a press
const VALUE_HIT_PX = 28;
const VALUE_HIT_MINI_PX = 20;
const LEARN_PROMPT = 'MIDI LEARN - move a control...';

function isDbKnob(c) {
  return c.type === 'knob' && c.unit === 'dB';
}

// Halves go upward, also below zero: -1.5 dB rounds to -1, like +1.5 to +2.
export function roundHalfUp(v) {
  return Math.floor(v + 0.5);
}

// The whole-dB detent a drag of dy px (upward positive) lands on, from the value at the press.
export function dragDetent(c, baseDb, dy) {
  const raw = Math.min(c.max, Math.max(c.min, baseDb + dy / PX_PER_DB));
  return roundHalfUp(raw);
}

// One wheel notch: from the current value's whole dB, one dB up or down (clamped by pFromValue).
export function wheelTarget(value, deltaY) {
  return roundHalfUp(value) + (deltaY < 0 ? 1 : -1);
}

export function continuousPosition(p0, dy) {
  return Math.min(1, Math.max(0, p0 + dy / KNOB_TRAVEL_PX));
}

// Typed text to a number: a decimal comma is accepted and trailing text such as a unit is
// ignored ("12 dB" reads 12). Null when there is no number at the start.
export function parseTypedValue(text) {
  const v = Number.parseFloat(String(text).replace(',', '.'));
  return Number.isFinite(v) ? v : null;
}

function switchReadout(c) {
  if (c.id === 'meter_src') return `METER SOURCE  ${c.lit ? 'OUTPUT' : 'INPUT'}`;
  return `${c.label}  ${c.lit ? 'ENGAGED' : 'BYPASSED'}`;
}

// The learn-result line, when a status ends a learn the page saw armed; null when it does not.
export function learnResultLine(prevArmed, status) {
  if (!prevArmed || status.midiLearn) return null;
  const c = controlById(prevArmed);
  if (!c) return null;
  const bound = status.midiMap.find((m) => m.id === prevArmed);
  return `${c.label}  ${bound ? `-> MIDI CC ${bound.cc}` : LEARN_PROMPT}`;
}

// A status as the processor sends it, with anything malformed read as "nothing armed, no map".
export function readStatus(payload) {
  return {
    midiLearn: typeof payload.midiLearn === 'string' ? payload.midiLearn : '',
    midiMap: Array.isArray(payload.midiMap) ? payload.midiMap.filter((m) => m && typeof m.id === 'string') : [],
  };
}

let camera = null;
let canvas = null;
let orbit = null;
let valueBox = null;

let drag = null;
let downPos = { x: 0, y: 0 };
let valueEditControl = null;
let midiStatus = { midiLearn: '', midiMap: [] };

const raycaster = new Raycaster();
const ndc = new Vector2();

// Nearest knob or switch under a client position: { control, kind } or null.
function pick(clientX, clientY) {
  ndc.set(clientX / window.innerWidth * 2 - 1, -(clientY / window.innerHeight) * 2 + 1);
  raycaster.setFromCamera(ndc, camera);
  const hit = raycaster.intersectObjects(pickables, false)[0];
  return hit ? hit.object.userData.group.userData : null;
}

function toScreen(point) {
  const v = point.project(camera);
  return { x: (v.x + 1) / 2 * window.innerWidth, y: (1 - v.y) / 2 * window.innerHeight };
}

function setKnob(c, p) {
  c.p = p;
  applyKnobVisual(c);
  showReadout(c);
  markFace();
}

function onPointerDown(e) {
  downPos = { x: e.clientX, y: e.clientY };
  const hit = pick(e.clientX, e.clientY);
  if (!hit) return; // empty space belongs to the orbit controller
  const c = hit.control;
  if (hit.kind !== 'knob') {
    drag = { control: c, kind: 'button' };
    return;
  }
  const db = isDbKnob(c);
  const baseDb = db ? valueOf(c) : null;
  drag = { control: c, kind: 'knob', y0: e.clientY, p0: c.p, baseDb, lastStepDb: db ? roundHalfUp(baseDb) : null };
  // Keep the moves and the release coming while the pointer crosses the HUD or leaves the window,
  // so the gesture is always closed.
  try { canvas.setPointerCapture(e.pointerId); } catch { /* not a live pointer */ }
  orbit.enabled = false;
  showReadout(c);
  notifyGesture(c.id, true);
}

function onPointerMove(e) {
  if (!drag || drag.kind !== 'knob') return;
  const c = drag.control;
  const dy = drag.y0 - e.clientY;
  if (drag.baseDb === null) {
    setKnob(c, continuousPosition(drag.p0, dy));
    return;
  }
  const step = dragDetent(c, drag.baseDb, dy);
  if (step === drag.lastStepDb) return;
  drag.lastStepDb = step;
  setKnob(c, pFromValue(c, step));
  playKnobClick(step === c.min || step === c.max);
}

function endDrag(e) {
  if (!drag) return;
  const c = drag.control;
  if (drag.kind === 'knob') {
    notifyGesture(c.id, false);
  } else if (Math.hypot(e.clientX - downPos.x, e.clientY - downPos.y) < SWITCH_SLOP_PX) {
    setButtonLit(c, !c.lit);
    playSwitchClick(c.lit);
    setReadout(switchReadout(c));
  }
  drag = null;
  // The controller is live only in the hero framing; before that the camera module owns it.
  if (cam.heroShotActive) orbit.enabled = true;
}

function onWheel(e) {
  const hit = pick(e.clientX, e.clientY);
  if (!hit || !isDbKnob(hit.control)) return;
  e.preventDefault();
  const c = hit.control;
  // At an end stop this still ticks and resends the value: the user hears the stop.
  setKnob(c, pFromValue(c, wheelTarget(valueOf(c), e.deltaY)));
  playKnobClick(false);
}

// The knob whose printed value is nearest a click, within reach; null when none is.
function valueUnder(clientX, clientY) {
  let best = null;
  for (const c of CONTROLS) {
    if (c.type !== 'knob') continue;
    const at = toScreen(P(colX(c), c.y - (c.mini ? 5.8 : 9.3), 0.6));
    const dist = Math.hypot(at.x - clientX, at.y - clientY);
    if (dist < (c.mini ? VALUE_HIT_MINI_PX : VALUE_HIT_PX) && (!best || dist < best.dist)) best = { c, at, dist };
  }
  return best;
}

function onClick(e) {
  if (cam.introActive || valueEditControl) return;
  if (pick(e.clientX, e.clientY)) return;
  const found = valueUnder(e.clientX, e.clientY);
  if (!found) return;
  valueEditControl = found.c;
  valueBox.style.left = `${found.at.x}px`;
  valueBox.style.top = `${found.at.y}px`;
  valueBox.value = valueOf(found.c).toFixed(found.c.dec);
  valueBox.hidden = false;
  valueBox.focus();
  valueBox.select();
}

function closeValueBox() {
  valueEditControl = null;
  valueBox.hidden = true;
}

function onValueKey(e) {
  if (e.key === 'Enter') {
    const c = valueEditControl;
    const v = parseTypedValue(valueBox.value);
    closeValueBox();
    if (c && v !== null) setKnob(c, pFromValue(c, v)); // typed values are not snapped to whole dB
  } else if (e.key === 'Escape') {
    closeValueBox();
  }
}

function onContextMenu(e) {
  e.preventDefault();
  const hit = pick(e.clientX, e.clientY);
  if (!hit || hit.kind !== 'knob') return; // switches are not learned from the page
  const c = hit.control;
  if (!JUCE_BACKEND) {
    setReadout(`${c.label}  MIDI learn needs the plug-in`);
    return;
  }
  requestMidiLearn(c.id);
  setReadout(`${c.label}  ${LEARN_PROMPT}`);
}

function onStatus(payload) {
  if (!payload || typeof payload !== 'object') return;
  const prevArmed = midiStatus.midiLearn;
  midiStatus = readStatus(payload);
  const line = learnResultLine(prevArmed, midiStatus);
  if (line) setReadout(line);
}

export function installPointer(opts) {
  ({ camera, canvas, orbit } = opts);
  valueBox = document.getElementById('valueEditInput');
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.addEventListener('wheel', onWheel, { passive: false });
  canvas.addEventListener('click', onClick);
  canvas.addEventListener('contextmenu', onContextMenu);
  valueBox.addEventListener('keydown', onValueKey);
  valueBox.addEventListener('blur', closeValueBox);
  if (JUCE_BACKEND) onNative('status', onStatus);
}
