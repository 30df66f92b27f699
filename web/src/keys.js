// The keyboard and assistive technology: every control of the unit stands in the page as a
// visually hidden, focusable slider or switch carrying its value text, in table order after the
// preset bar. Focus shows as a ring on the unit. Keys a control does not use are left alone, so
// they still reach the host.
import { DoubleSide, Mesh, MeshBasicMaterial, RingGeometry } from 'three';
import { UNIT_CONTROLS, colX, fmt, pFromValue, valueOf } from './controls.js';
import { P } from './dims.js';
import { BUTTON_MINI_SCALE, BUTTON_SCALE, KNOB_MINI_SCALE } from './unit.js';
import { FINE, WHEEL_TRAVEL_STEPS, isDbKnob, roundHalfUp, setKnobInGesture, toggleSwitch } from './pointer.js';
import { showReadout } from './hud.js';
import { requestFrame } from './clock.js';

const STEPS = { ArrowUp: 1, ArrowRight: 1, ArrowDown: -1, ArrowLeft: -1, PageUp: 10, PageDown: -10 };

// Where a key moves a knob: arrows by one step (a whole dB, or a hundredth of the travel), Page
// Up and Down by ten, Home and End to the ends; fine steps are a tenth. Null for other keys.
export function keyPosition(c, key, fine) {
  if (key === 'Home') return 0;
  if (key === 'End') return 1;
  const n = STEPS[key];
  if (!n) return null;
  const scale = fine ? FINE : 1;
  if (isDbKnob(c)) {
    const v = (roundHalfUp(valueOf(c) / scale) + n) * scale;
    return pFromValue(c, Number(v.toFixed(1)));
  }
  return Math.min(1, Math.max(0, c.p + n * scale / WHEEL_TRAVEL_STEPS));
}

function switchText(c) {
  if (c.id === 'meter_src') return c.lit ? 'output' : 'input';
  return c.lit ? 'engaged' : 'bypassed';
}

let ring = null;

function showFocus(c) {
  const r = c.type === 'knob' ? 6.2 * (c.mini ? KNOB_MINI_SCALE : 1) : 4.8 * BUTTON_SCALE * (c.mini ? BUTTON_MINI_SCALE : 1);
  ring.scale.setScalar(r);
  ring.position.copy(P(colX(c), c.y, 0.25));
  ring.visible = true;
  requestFrame();
  if (c.type === 'knob') showReadout(c);
}

function onKey(c, e) {
  if (c.type === 'knob') {
    const p = keyPosition(c, e.key, e.shiftKey || e.ctrlKey);
    if (p === null) return;
    e.preventDefault();
    setKnobInGesture(c, p, c.id); // arrow keys held or repeated make one step
  } else if (e.key === ' ' || e.key === 'Enter') {
    e.preventDefault();
    toggleSwitch(c);
  }
}

// Brings every element's value text and state up to date with the table.
export function describeControls() {
  for (const c of UNIT_CONTROLS) {
    if (!c.el) continue;
    if (c.type === 'knob') {
      c.el.setAttribute('aria-valuenow', String(Number(valueOf(c).toFixed(c.dec))));
      c.el.setAttribute('aria-valuetext', fmt(c));
    } else {
      c.el.setAttribute('aria-checked', String(c.lit));
      c.el.setAttribute('aria-valuetext', switchText(c));
    }
  }
}

export function installKeys(scene) {
  ring = new Mesh(new RingGeometry(1, 1.09, 48), new MeshBasicMaterial({
    color: 0x20ea73, transparent: true, opacity: 0.85, side: DoubleSide, toneMapped: false,
  }));
  ring.visible = false;
  scene.add(ring);
  const box = document.getElementById('unitControls');
  for (const c of UNIT_CONTROLS) {
    const el = document.createElement('div');
    el.className = 'unit-control';
    el.tabIndex = 0;
    el.id = `control-${c.id}`;
    el.setAttribute('role', c.type === 'knob' ? 'slider' : 'switch');
    el.setAttribute('aria-label', c.id === 'meter_src' ? 'METER SOURCE' : c.label);
    if (c.type === 'knob') {
      el.setAttribute('aria-valuemin', String(c.min));
      el.setAttribute('aria-valuemax', String(c.max));
    }
    el.addEventListener('keydown', (e) => onKey(c, e));
    el.addEventListener('focus', () => showFocus(c));
    el.addEventListener('blur', () => {
      ring.visible = false;
      requestFrame();
    });
    c.el = el;
    box.append(el);
  }
}
