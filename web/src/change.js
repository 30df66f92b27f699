// The one way a control's value changes: the control table takes it, the model (or, for a switch
// of the preset bar, its button) is asked to draw it, the faceplate to reprint it, the curve view
// to move its markers, and the processor is told, unless the value came from the processor (the
// bridge knows). The views themselves only draw.
import { CONTROLS, SAME_P } from './controls.js';
import { notifyGesture, notifyNative } from './bridge.js';
import { markFace } from './faceplate.js';
import { drawBarSwitch } from './hud.js';
import { curveControlChanged } from './curveview.js';
import { drawKnob, drawSwitch } from './unit.js';

export function setPosition(c, p) {
  c.p = p;
  drawKnob(c);
  markFace();
  curveControlChanged(c);
  notifyNative(c);
}

export function setLit(c, lit) {
  c.lit = lit;
  if (c.bar) drawBarSwitch(c);
  else drawSwitch(c);
  markFace();
  curveControlChanged(c);
  // The meter source is a monitoring choice of the page; only its printed state changes.
  if (c.id !== 'meter_src') notifyNative(c);
}

// Sets what a target holds ({ values: knob positions, lit: switch states }, by id, naming all the
// settings or some): only what changes is sent, all of it inside one gesture, so a host records
// one step.
export function applySettings(target) {
  const changes = CONTROLS.filter((c) => (c.id in target.values && Math.abs(c.p - target.values[c.id]) > SAME_P)
    || (c.id in target.lit && c.lit !== target.lit[c.id]));
  for (const c of changes) notifyGesture(c.id, true);
  for (const c of changes) {
    if (c.type === 'knob') setPosition(c, target.values[c.id]);
    else setLit(c, target.lit[c.id]);
  }
  for (const c of changes) notifyGesture(c.id, false);
}
