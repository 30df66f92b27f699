// Mechanical feedback: a short burst of filtered noise per knob detent or switch press,
// synthesized on the audio graph so no sample files ship with the page. A button in the preset
// bar mutes them; the processor instance remembers the choice.
import { remember } from './bridge.js';

const KNOB_TICK = { length: 0.016, exponent: 2.4, highpass: 500 };
const SWITCH_CLACK = { length: 0.022, exponent: 1.8, highpass: 350 };

let audio = null; // one context, made at the first click (browsers only allow it after a gesture)
let muted = false;

function audioContext() {
  if (!audio) audio = new AudioContext();
  if (audio.state === 'suspended') audio.resume().catch(() => {});
  return audio;
}

function playNoiseClick({ length, exponent, highpass }, bandFreq, bandQ, level) {
  if (muted) return;
  try {
    const ctx = audioContext();
    const n = Math.floor(ctx.sampleRate * length);
    const buffer = ctx.createBuffer(1, n, ctx.sampleRate);
    const data = buffer.getChannelData(0);
    for (let i = 0; i < n; i++) data[i] = (Math.random() * 2 - 1) * (1 - i / n) ** exponent;

    const source = ctx.createBufferSource();
    source.buffer = buffer;
    const high = ctx.createBiquadFilter();
    high.type = 'highpass';
    high.frequency.value = highpass;
    high.Q.value = 0.7;
    const band = ctx.createBiquadFilter();
    band.type = 'bandpass';
    band.frequency.value = bandFreq;
    band.Q.value = bandQ;
    const gain = ctx.createGain();
    const t0 = ctx.currentTime;
    gain.gain.setValueAtTime(level, t0);
    gain.gain.exponentialRampToValueAtTime(0.001, t0 + length);

    source.connect(high).connect(band).connect(gain).connect(ctx.destination);
    source.start(t0);
    source.stop(t0 + length + 0.005);
  } catch {
    // No audio device, or a web view without an audio graph: the panel simply stays silent.
  }
}

// The hard tick marks an end stop.
export function playKnobClick(hard) {
  playNoiseClick(KNOB_TICK, hard ? 3200 : 2400, 1.2, (hard ? 0.55 : 0.4) * 0.5);
}

export function playSwitchClick(on) {
  playNoiseClick(SWITCH_CLACK, on ? 1500 : 1100, 1.0, 0.5 * 0.7);
}

export function installClickMute(initiallyMuted) {
  const button = document.getElementById('clickMute');
  const show = () => {
    button.setAttribute('aria-pressed', String(muted));
    button.title = muted ? 'Unmute the click sounds' : 'Mute the click sounds';
  };
  muted = initiallyMuted;
  show();
  button.addEventListener('mousedown', (e) => e.preventDefault()); // leaves the host its keys
  button.addEventListener('click', () => {
    muted = !muted;
    show();
    remember({ clicksMuted: muted });
  });
}
