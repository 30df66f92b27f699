import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CONTROLS, controlById, fmt, knobAngle, paramValue, pFromValue, valueOf } from '../src/controls.js';
import PARAMETER_TABLE from '../../source/plugin/parameters.json' with { type: 'json' };

// A detached copy of a control, so cases do not leak into the shared table.
function at(id, value) {
  const c = { ...controlById(id) };
  c.p = pFromValue(c, value);
  return c;
}

const PARAM_IDS = PARAMETER_TABLE.parameters.map((p) => p.id);

test('the table holds one control per processor parameter but the quality, plus the page-only meter source', () => {
  // The quality is the preset bar's HQ switch, no setting; the bar's AUTO switch is one.
  assert.deepEqual(CONTROLS.map((c) => c.id).sort(), [...PARAM_IDS.filter((id) => id !== 'quality'), 'meter_src'].sort());
});

test('controls start at their defaults with every switch unlit', () => {
  for (const c of CONTROLS) {
    if (c.type === 'knob') assert.ok(Math.abs(valueOf(c) - c.def) < 1e-9 * Math.abs(c.def || 1), c.id);
    else assert.equal(c.lit, false, c.id);
  }
  assert.deepEqual(['lf_freq', 'mid_freq', 'hf_freq', 'hpf'].map((id) => fmt(controlById(id))),
    ['120 Hz', '1500 Hz', '8000 Hz', '20 Hz']);
});

test('values survive the trip through a knob position', () => {
  const cases = [
    ['drive', -18], ['drive', 4], ['drive', 18], ['mix', 37], ['output', -7.5], ['sat', 12],
    ['hpf', 20], ['hpf', 90], ['hpf', 300], ['lf_freq', 55], ['mid_freq', 2800], ['hf_freq', 14000],
    ['lf_q', 0.3], ['mid_q', 4.0], ['hf_q', 1.5],
  ];
  for (const [id, v] of cases) {
    const back = valueOf(at(id, v));
    assert.ok(Math.abs(back - v) <= 1e-9 * Math.abs(v), `${id} ${v} came back as ${back}`);
  }
});

test('log knobs take equal ratios for equal steps of travel', () => {
  const c = { ...controlById('mid_freq') };
  c.p = 0.25;
  const a = valueOf(c);
  c.p = 0.5;
  const b = valueOf(c);
  c.p = 0.75;
  assert.ok(Math.abs(b / a - valueOf(c) / b) < 1e-12);
  assert.ok(Math.abs(pFromValue(c, Math.sqrt(500 * 7000)) - 0.5) < 1e-12);
});

test('values outside a range land on the nearer end stop', () => {
  const cases = [['hpf', 500, 1, '300 Hz'], ['hpf', 5, 0, '20 Hz'], ['drive', 40, 1, '+18.0 dB'],
    ['mix', -20, 0, '0 %'], ['lf_q', 9, 1, '3.00']];
  for (const [id, v, p, text] of cases) {
    const c = at(id, v);
    assert.equal(c.p, p, id);
    assert.equal(fmt(c), text, id);
  }
});

test('printed values', () => {
  const cases = [
    ['drive', 0, '0.0 dB'], ['drive', 4, '+4.0 dB'], ['drive', -1.5, '-1.5 dB'],
    ['lf_gain', 0.04, '+0.0 dB'], ['lf_gain', -0.04, '-0.0 dB'], ['sat', 10, '+10.0 dB'],
    ['mix', 100, '100 %'], ['mix', 37.4, '37 %'], ['lf_q', 0.7, '0.70'], ['mid_q', 1.505, '1.50'],
    ['lf_freq', 120, '120 Hz'], ['hf_freq', 15000, '15000 Hz'],
  ];
  for (const [id, v, text] of cases) assert.equal(fmt(at(id, v)), text, `${id} ${v}`);
});

test('knob angle sweeps 270 degrees clockwise as the value rises', () => {
  const deg = (p) => knobAngle(p) * 180 / Math.PI;
  const cases = [[0, 135], [0.25, 67.5], [0.5, 0], [1, -135]];
  for (const [p, angle] of cases) assert.ok(Math.abs(deg(p) - angle) < 1e-9, `${p}: ${deg(p)}`);
});

test('the processor hears knobs in their own units and switches as 0 or 1', () => {
  assert.equal(paramValue(at('hf_gain', -6)), -6);
  assert.ok(Math.abs(paramValue(at('lf_freq', 80)) - 80) < 1e-9);
  assert.equal(paramValue({ ...controlById('pre_in'), lit: true }), 1);
  assert.equal(paramValue({ ...controlById('eq_in'), lit: false }), 0);
});
