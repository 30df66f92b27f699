// Pointer interaction on the unit itself: knob drags and wheel steps (Shift or Ctrl for fine),
// double-click to the default, switch presses, typed values under the knobs and MIDI learn from a
// right-click. Every change goes through the one setter of a control's value, which tells the
// processor; drags, resets and typed values are bracketed by gestures so a host can group them.
// Each is one step of the undo history: a drag from press to release, wheel notches in a burst.
import { Raycaster, Vector2 } from 'three';
import { CONTROLS, colX, controlById, pFromValue, valueOf } from './controls.js';
import { notifyGesture } from './bridge.js';
import { P } from './dims.js';
import { pickables } from './unit.js';
import { setLit, setPosition } from './change.js';
import { setReadout, showReadout } from './hud.js';
import { playKnobClick, playSwitchClick } from './clicks.js';
import { installLearn, startLearn } from './learn.js';
import { asStep, closeStep, openStep } from './edits.js';
import * as cam from './camera.js';

export const PX_PER_DB = 15;
export const KNOB_TRAVEL_PX = 160; // the whole travel of a continuous knob
export const SWITCH_SLOP_PX = 5; // a press that drifts this far is not a press, nor a release a click
export const FINE = 0.1; // Shift or Ctrl: ten times slower
export const WHEEL_TRAVEL_STEPS = 100; // a continuous knob's wheel notch: as fine as a 1.6 px drag
const VALUE_HIT_PX = 28;
const VALUE_HIT_MINI_PX = 20;

export function isDbKnob(c) {
  return c.type === 'knob' && c.unit === 'dB';
}

// Halves go upward, also below zero: -1.5 dB rounds to -1, like +1.5 to +2.
export function roundHalfUp(v) {
  return Math.floor(v + 0.5);
}

// The detent a drag of dy px (upward positive) lands on, from the value at the press: whole dB,
// or tenths of a dB when the drag is fine (its dy then already counts ten times less).
export function dragDetent(c, baseDb, dy, stepDb = 1) {
  const raw = Math.min(c.max, Math.max(c.min, baseDb + dy / PX_PER_DB));
  return Number((roundHalfUp(raw / stepDb) * stepDb).toFixed(1));
}

// One wheel notch on a dB knob: from the current value's detent, one step up or down (clamped by
// pFromValue). The step is a whole dB, or a tenth when fine.
export function wheelTarget(value, deltaY, stepDb = 1) {
  return Number(((roundHalfUp(value / stepDb) + (deltaY < 0 ? 1 : -1)) * stepDb).toFixed(1));
}

// One wheel notch on a continuous knob: a hundredth of its travel, a thousandth when fine.
export function wheelPosition(p, deltaY, fine) {
  const step = (fine ? FINE : 1) / WHEEL_TRAVEL_STEPS;
  return Math.min(1, Math.max(0, p + (deltaY < 0 ? step : -step)));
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

let camera = null;
let canvas = null;
let orbit = null;
let valueBox = null;

let drag = null;
let downPos = { x: 0, y: 0 };
let valueEditControl = null;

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

export function setKnob(c, p) {
  setPosition(c, p);
  showReadout(c);
}

// A whole change in one host gesture: a double-click, a key press (of a burst), a typed value.
export function setKnobInGesture(c, p, burst = null) {
  asStep(() => {
    notifyGesture(c.id, true);
    setKnob(c, p);
    notifyGesture(c.id, false);
  }, burst);
}

export function toggleSwitch(c) {
  asStep(() => setLit(c, !c.lit));
  playSwitchClick(c.lit);
  setReadout(switchReadout(c));
}

const isFine = (e) => e.shiftKey || e.ctrlKey;

function onPointerDown(e) {
  if (e.button !== 0) return; // the right button only opens MIDI learn
  downPos = { x: e.clientX, y: e.clientY };
  const hit = pick(e.clientX, e.clientY);
  if (!hit) return; // empty space belongs to the orbit controller
  const c = hit.control;
  if (hit.kind !== 'knob') {
    drag = { control: c, kind: 'button' };
    return;
  }
  const baseDb = isDbKnob(c) ? valueOf(c) : null;
  // dy is the travel so far, fine moves counting a tenth; the gesture opens with the first change.
  drag = {
    control: c, kind: 'knob', lastY: e.clientY, dy: 0, p0: c.p, baseDb, lastStep: baseDb === null ? null : roundHalfUp(baseDb),
    begun: false, step: openStep(c),
  };
  // Keep the moves and the release coming while the pointer crosses the HUD or leaves the window,
  // so the gesture is always closed.
  try { canvas.setPointerCapture(e.pointerId); } catch { /* not a live pointer */ }
  orbit.enabled = false;
  showReadout(c);
}

function dragTo(c, p) {
  if (!drag.begun) {
    drag.begun = true;
    notifyGesture(c.id, true);
  }
  setKnob(c, p);
}

function onPointerMove(e) {
  if (!drag || drag.kind !== 'knob') return;
  const c = drag.control;
  drag.dy += (drag.lastY - e.clientY) * (isFine(e) ? FINE : 1);
  drag.lastY = e.clientY;
  if (drag.baseDb === null) {
    const p = continuousPosition(drag.p0, drag.dy);
    if (p !== c.p) dragTo(c, p);
    return;
  }
  const step = dragDetent(c, drag.baseDb, drag.dy, isFine(e) ? FINE : 1);
  if (step === drag.lastStep) return;
  drag.lastStep = step;
  dragTo(c, pFromValue(c, step));
  playKnobClick(step === c.min || step === c.max);
}

function endDrag(e) {
  if (!drag) return;
  const c = drag.control;
  if (drag.kind === 'knob') {
    if (drag.begun) {
      notifyGesture(c.id, false);
      closeStep(drag.step);
    }
  } else if (Math.hypot(e.clientX - downPos.x, e.clientY - downPos.y) < SWITCH_SLOP_PX) {
    toggleSwitch(c);
  }
  drag = null;
  // The controller is live only in the hero framing; before that the camera module owns it.
  if (cam.heroShotActive) orbit.enabled = true;
}

// Registered in the capture phase on the canvas's parent, so a wheel over a knob never reaches
// the orbit controller's zoom.
function onWheel(e) {
  if (e.target !== canvas) return;
  const hit = pick(e.clientX, e.clientY);
  if (!hit || hit.kind !== 'knob') return;
  e.preventDefault();
  e.stopPropagation();
  const c = hit.control;
  // Shift turns a vertical wheel into a horizontal one in some browsers.
  const delta = e.deltaY || e.deltaX;
  if (!delta) return;
  if (isDbKnob(c)) {
    // At an end stop this still ticks and resends the value: the user hears the stop.
    asStep(() => setKnob(c, pFromValue(c, wheelTarget(valueOf(c), delta, isFine(e) ? FINE : 1))), c.id);
    playKnobClick(false);
  } else {
    asStep(() => setKnob(c, wheelPosition(c.p, delta, isFine(e))), c.id);
  }
}

// Where a knob's printed value is on the faceplate: centre and half size in mm.
function valueTextBox(c) {
  return c.mini ? { y: c.y - 5.2, hw: 4.2, hh: 1.3 } : { y: c.y - 8.4, hw: 6.2, hh: 1.9 };
}

// The knob whose printed value is nearest a click, within reach; null when none is.
function valueUnder(clientX, clientY) {
  let best = null;
  for (const c of CONTROLS) {
    if (c.type !== 'knob') continue;
    const at = toScreen(P(colX(c), c.y - (c.mini ? 5.8 : 9.3), 0.6));
    const dist = Math.hypot(at.x - clientX, at.y - clientY);
    if (dist < (c.mini ? VALUE_HIT_MINI_PX : VALUE_HIT_PX) && (!best || dist < best.dist)) best = { c, dist };
  }
  return best;
}

// The box lies over the printed value and no bigger, so it covers no control.
function placeValueBox(c) {
  const t = valueTextBox(c);
  const x = colX(c);
  const a = toScreen(P(x - t.hw, t.y + t.hh, 0.6));
  const b = toScreen(P(x + t.hw, t.y - t.hh, 0.6));
  const height = Math.abs(b.y - a.y);
  Object.assign(valueBox.style, {
    left: `${(a.x + b.x) / 2}px`, top: `${(a.y + b.y) / 2}px`, width: `${Math.abs(b.x - a.x)}px`,
    height: `${height}px`, fontSize: `${Math.min(13, Math.max(8, height * 0.62))}px`,
  });
}

function onClick(e) {
  if (cam.introActive || valueEditControl) return;
  // The release of a drag is not a click.
  if (Math.hypot(e.clientX - downPos.x, e.clientY - downPos.y) >= SWITCH_SLOP_PX) return;
  if (pick(e.clientX, e.clientY)) return;
  const found = valueUnder(e.clientX, e.clientY);
  if (!found) return;
  valueEditControl = found.c;
  placeValueBox(found.c);
  valueBox.value = valueOf(found.c).toFixed(found.c.dec);
  valueBox.hidden = false;
  valueBox.focus();
  valueBox.select();
}

function onDoubleClick(e) {
  const hit = pick(e.clientX, e.clientY);
  if (!hit || hit.kind !== 'knob') return;
  const c = hit.control;
  setKnobInGesture(c, pFromValue(c, c.def));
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
    if (c && v !== null) setKnobInGesture(c, pFromValue(c, v)); // typed values are not snapped to whole dB
  } else if (e.key === 'Escape') {
    closeValueBox();
  }
}

function onContextMenu(e) {
  e.preventDefault();
  const hit = pick(e.clientX, e.clientY);
  if (hit) startLearn(hit.control);
}

export function installPointer(opts) {
  ({ camera, canvas, orbit } = opts);
  valueBox = document.getElementById('valueEditInput');
  canvas.addEventListener('pointerdown', onPointerDown);
  canvas.addEventListener('pointermove', onPointerMove);
  canvas.addEventListener('pointerup', endDrag);
  canvas.addEventListener('pointercancel', endDrag);
  canvas.parentElement.addEventListener('wheel', onWheel, { capture: true, passive: false });
  canvas.addEventListener('click', onClick);
  canvas.addEventListener('dblclick', onDoubleClick);
  canvas.addEventListener('contextmenu', onContextMenu);
  valueBox.addEventListener('keydown', onValueKey);
  valueBox.addEventListener('blur', closeValueBox);
  installLearn();
}
