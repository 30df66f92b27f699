// The control table: where every control sits, its range and print format, and its live state.
// Position `p` (0..1) is the single source of truth on the page; values in real units are derived
// from it for the processor and turned back into positions when the processor reports them.
// Ranges, defaults and units come from the effect's parameter table, which the processor reads too.
// The table holds the unit's controls and the AUTO switch of the preset bar.
import PARAMETER_TABLE from '../../source/plugin/parameters.json' with { type: 'json' };

export const COLX = { A: 13, B: 38.1, C: 63.2 };
export const ROWS = { r1: 116, r2: 95, r3: 53, r4: 32, r5: 11 };

// Where each control sits and how it prints; the meter source button is the page's own. `bar`
// names the preset bar's button of a control that is not on the unit.
const LAYOUT = [
  { id: 'pre_in', type: 'button', label: 'IN', col: 'A', y: ROWS.r2 },
  { id: 'drive', type: 'knob', label: 'DRIVE', col: 'A', y: ROWS.r3, dec: 1 },
  { id: 'mix', type: 'knob', label: 'MIX', col: 'A', y: ROWS.r4, dec: 0 },
  { id: 'output', type: 'knob', label: 'OUTPUT', col: 'A', y: ROWS.r5, dec: 1 },
  { id: 'meter_src', type: 'button', label: '', col: 'A', y: 106.5, mini: true },
  { id: 'eq_in', type: 'button', label: 'EQ', col: 'B', y: ROWS.r1 },
  { id: 'lf_freq', type: 'knob', label: 'LF FREQ', col: 'B', y: ROWS.r2, dec: 0, log: true },
  { id: 'mid_freq', type: 'knob', label: 'MID FREQ', col: 'B', y: ROWS.r3, dec: 0, log: true },
  { id: 'hf_freq', type: 'knob', label: 'HF FREQ', col: 'B', y: ROWS.r4, dec: 0, log: true },
  { id: 'sat', type: 'knob', label: 'SAT', col: 'B', y: ROWS.r5, dec: 1 },
  { id: 'hpf', type: 'knob', label: 'HPF', col: 'C', y: ROWS.r1, dec: 0, log: true },
  { id: 'lf_gain', type: 'knob', label: 'LF GAIN', col: 'C', y: ROWS.r2, dec: 1 },
  { id: 'mid_gain', type: 'knob', label: 'MID GAIN', col: 'C', y: ROWS.r3, dec: 1 },
  { id: 'hf_gain', type: 'knob', label: 'HF GAIN', col: 'C', y: ROWS.r4, dec: 1 },
  // Each EQ band reads as one row across B and C, its Q on the seam between them.
  { id: 'lf_q', type: 'knob', label: 'LF Q', x: 50.8, y: ROWS.r2, dec: 2, mini: true },
  { id: 'mid_q', type: 'knob', label: 'MID Q', x: 50.8, y: ROWS.r3, dec: 2, mini: true },
  { id: 'hf_q', type: 'knob', label: 'HF Q', x: 50.8, y: ROWS.r4, dec: 2, mini: true },
  { id: 'auto_gain', type: 'button', label: 'AUTO', bar: 'autoGain' },
];

const PARAMETERS = new Map(PARAMETER_TABLE.parameters.map((p) => [p.id, p]));

// A control with a parameter is a setting: presets, the A/B sides and the undo history hold it.
// A `kept` one is left as it is by a preset that does not name it.
const TABLE = LAYOUT.map((c) => {
  const p = PARAMETERS.get(c.id);
  if (!p) return c; // the meter source
  const setting = { ...c, setting: true, kept: p.keptWhenUnnamed === true, def: p.default };
  return c.type === 'knob' ? { ...setting, min: p.min, max: p.max, unit: p.unit } : setting;
});

export const SAME_P = 1e-4; // knob positions closer than this are the same setting

export function colX(c) {
  return c.x ?? COLX[c.col];
}

export function valueOf(c) {
  return c.log ? c.min * (c.max / c.min) ** c.p : c.min + c.p * (c.max - c.min);
}

export function pFromValue(c, v) {
  const clamped = Math.min(c.max, Math.max(c.min, v));
  return c.log ? Math.log(clamped / c.min) / Math.log(c.max / c.min) : (clamped - c.min) / (c.max - c.min);
}

// What the processor is told for a control: a knob's value in its own units, a switch as 0 or 1.
export function paramValue(c) {
  return c.type === 'knob' ? valueOf(c) : (c.lit ? 1 : 0);
}

export function fmt(c) {
  const v = valueOf(c);
  const sign = c.unit === 'dB' && v > 0 ? '+' : '';
  return `${sign}${v.toFixed(c.dec)}${c.unit ? ` ${c.unit}` : ''}`;
}

// 270° sweep, +135° (about half past seven) at 0 through straight up to -135° at 1, in radians.
export function knobAngle(p) {
  return -(p - 0.5) * 270 * Math.PI / 180;
}

export const CONTROLS = TABLE.map((c) => ({
  ...c,
  p: c.type === 'knob' ? pFromValue(c, c.def) : 0,
  lit: false,
  group: null,
  ledMat: null,
}));

export const UNIT_CONTROLS = CONTROLS.filter((c) => !c.bar);
export const SETTINGS = CONTROLS.filter((c) => c.setting);

const BY_ID = new Map(CONTROLS.map((c) => [c.id, c]));

export function controlById(id) {
  return BY_ID.get(id);
}

// Whether two values of a setting, in its own units, are the same setting: a float's rounding on
// its way through the processor is no change.
export function sameSetting(c, a, b) {
  if (c.type !== 'knob') return (a >= 0.5) === (b >= 0.5);
  return Math.abs(pFromValue(c, a) - pFromValue(c, b)) <= SAME_P;
}

// Every setting's value now, in its own units, by id.
export function currentSettings() {
  return Object.fromEntries(SETTINGS.map((c) => [c.id, paramValue(c)]));
}

// What settings given in their own units ask of the controls: knob positions and switch states,
// for the settings named only.
export function settingsTarget(values) {
  const target = { values: {}, lit: {} };
  for (const [id, v] of Object.entries(values)) {
    const c = BY_ID.get(id);
    if (!c?.setting || !Number.isFinite(v)) continue;
    if (c.type === 'knob') target.values[id] = pFromValue(c, v);
    else target.lit[id] = v >= 0.5;
  }
  return target;
}
