// The bottom bar's readout box: a caption, one value line and, for MIDI learn, a few actions,
// invisible until first shown; and the state a switch of the preset bar shows.
import { fmt } from './controls.js';

// Each action is { label, run }; a new line drops the actions of the previous one.
export function setReadout(text, actions = []) {
  document.getElementById('readoutVal').textContent = text;
  const box = document.getElementById('readoutActions');
  box.replaceChildren(...actions.map(({ label, run }) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.className = 'readout-action';
    b.textContent = label;
    b.addEventListener('click', run);
    return b;
  }));
  box.hidden = actions.length === 0;
  document.getElementById('readout').classList.add('shown');
}

export function showReadout(c) {
  setReadout(`${c.label}  ${fmt(c)}`);
}

// A switch of the preset bar lit or not; the style sheet draws it from aria-pressed.
export function drawBarSwitch(c) {
  document.getElementById(c.bar).setAttribute('aria-pressed', String(c.lit));
}
