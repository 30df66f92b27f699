// The one way a control's value changes: the control table takes it, the model is asked to draw
// it, the faceplate to reprint it, and the processor is told, unless the value came from the
// processor (the bridge knows). The 3D model itself only draws.
import { notifyNative } from './bridge.js';
import { markFace } from './faceplate.js';
import { drawKnob, drawSwitch } from './unit.js';

export function setPosition(c, p) {
  c.p = p;
  drawKnob(c);
  markFace();
  notifyNative(c);
}

export function setLit(c, lit) {
  c.lit = lit;
  drawSwitch(c);
  markFace();
  // The meter source is a monitoring choice of the page; only its printed state changes.
  if (c.id !== 'meter_src') notifyNative(c);
}
