// The bottom bar's readout box: a caption and one value line, invisible until first shown.
import { fmt } from './controls.js';

export function setReadout(text) {
  document.getElementById('readoutVal').textContent = text;
  document.getElementById('readout').classList.add('shown');
}

export function showReadout(c) {
  setReadout(`${c.label}  ${fmt(c)}`);
}
