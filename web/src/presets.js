// Presets: knob positions and switch states kept by the page. For now only "INIT", the state the
// page opened with; the factory table, the bar, the browser and the badge display come later.
import { CONTROLS } from './controls.js';
import { applyKnobVisual, setButtonLit } from './unit.js';
import { markFace } from './faceplate.js';

const PRESET_SWITCHES = ['pre_in', 'eq_in']; // the meter source is a monitoring choice, not a setting

export const PRESETS = [];
export let presetIdx = 0;

export function snapshotPreset(name) {
  const values = {};
  const lit = {};
  for (const c of CONTROLS) {
    if (c.type === 'knob') values[c.id] = c.p;
    else if (PRESET_SWITCHES.includes(c.id)) lit[c.id] = c.lit;
  }
  return { name, values, lit };
}

// Built after the processor's values are applied, so INIT is the state the processor reported.
export function buildPresets() {
  PRESETS.push({ ...snapshotPreset('INIT'), group: 'Init' });
}

export function applyPreset(index) {
  presetIdx = ((index % PRESETS.length) + PRESETS.length) % PRESETS.length;
  const preset = PRESETS[presetIdx];
  for (const c of CONTROLS) {
    if (c.id in preset.values) {
      c.p = preset.values[c.id];
      applyKnobVisual(c);
    } else if (c.id in preset.lit) {
      setButtonLit(c, preset.lit[c.id]);
    }
  }
  markFace();
  document.getElementById('presetName').textContent = preset.name;
}

// The badge display and its scroll easing; blank until the preset display is built.
export function drawBadgeFace() {}

export function stepBadge() {}
