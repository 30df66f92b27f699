// The AUTO switch in the preset bar: the preamp's auto gain, a setting like the unit's switches
// (presets, the A/B sides and undo hold it) that lives in the bar beside HQ. A click sends it in
// one gesture; a right-click, or the context-menu key, arms MIDI learn for it.
import { controlById } from './controls.js';
import { applySettings } from './change.js';
import { asStep } from './edits.js';
import { startLearn } from './learn.js';

// Like every button of the bar, a click leaves the focus where it was (the preset bar sees to it).
export function installAutoGain() {
  const c = controlById('auto_gain');
  const button = document.getElementById(c.bar);
  button.addEventListener('click', () => asStep(() => applySettings({ values: {}, lit: { [c.id]: !c.lit } })));
  button.addEventListener('contextmenu', (e) => {
    e.preventDefault();
    startLearn(c);
  });
}
