// The HQ switch in the preset bar: the processor's quality parameter, Standard or HQ. It is not a
// control of the unit and no preset holds it; the processor reports it like any parameter and
// the switch sends it like one.
import PARAMETER_TABLE from '../../source/plugin/parameters.json' with { type: 'json' };
import { notifyParam } from './bridge.js';

export const QUALITY_ID = 'quality';
const QUALITY = PARAMETER_TABLE.parameters.find((p) => p.id === QUALITY_ID);
const HQ = QUALITY.choices.length - 1; // the last choice is the oversampled one

let hq = QUALITY.default === HQ;

function show() {
  const button = document.getElementById('qualityHq');
  button.setAttribute('aria-pressed', String(hq));
  button.title = hq ? `${QUALITY.choices[HQ]}: both saturators oversampled (a few samples of latency)` : `${QUALITY.choices[0]} quality`;
}

// The value the processor reports: the index of a choice.
export function applyQuality(value) {
  hq = Number(value) >= HQ - 0.5;
  show();
}

export function installQualitySwitch() {
  const button = document.getElementById('qualityHq');
  button.textContent = QUALITY.choices[HQ];
  show();
  button.addEventListener('mousedown', (e) => e.preventDefault()); // leaves the host its keys
  button.addEventListener('click', () => {
    hq = !hq;
    show();
    notifyParam(QUALITY_ID, hq ? HQ : 0);
  });
}

export function qualityState() {
  return hq;
}
