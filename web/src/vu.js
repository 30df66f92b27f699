// VU meter: a printed dial with a mechanical needle and an LCD inset, both driven by one dBFS
// reading of the input or the output. The level's average over a few seconds sets the brightness
// of the green lights and the exposure, so a hot programme makes the unit glow.
import {
  BoxGeometry, CircleGeometry, CylinderGeometry, Group, Mesh, MeshPhysicalMaterial,
  MeshStandardMaterial, SRGBColorSpace, Vector3,
} from 'three';
import { P } from './dims.js';
import { controlById, valueOf } from './controls.js';
import { liveMeterIn, liveMeterOut } from './bridge.js';
import { requestFrame, requestGaugeFrame } from './clock.js';
import { canvasTexture, remip } from './mipmaps.js';

export const VU_CANVAS = 300;
export const VU_CX = 150;
export const VU_CY = 150;
export const VU_PIVOT_Y = 225; // the scale arc is centred on the pivot, not on the dial
export const VU_R = 132;
export const VU_MARKS = [-20, -10, -7, -5, -3, -2, -1, 0, 1, 2, 3];
// Near 0 dB the marks stand about 7 px apart, too close for a number at each one.
export const VU_LABELLED = [-20, -10, -5, 0, 3];
export const VU_LCD = { x: 84, y: 154, w: 132, h: 32 };

export const VU_FACE_R = 8.93;
export const VU_BEZEL_R = 10.07;
export const VU_MM_PER_PX = VU_FACE_R / 150;
export const VU_NEEDLE_LEN = VU_R * VU_MM_PER_PX * 0.97; // just short of the ticks

export const VU_MIN = 0.82; // rotation at -20 dB and below: tip to the left
export const VU_MAX = -0.82;
export const VU_SCALE_MIN = -20;
export const VU_SCALE_MAX = 3;
const SPRING = 65; // about 8.1 rad/s with a damping ratio near 0.56: ~12 % overshoot
const DAMPING = 9;
const BEAT_S = 0.6; // 100 beats per minute
const SPRING_STEP_S = 1 / 120; // the spring is stepped no coarser than this, whatever the frame rate
const NEEDLE_SHOWN_RAD = 0.001; // about 0.06 degrees: a smaller move is not drawn
// The needle is drawn at most this often: smooth to the eye, at half the cost of following every
// display frame, which matters where the picture is rendered in software.
export const NEEDLE_FRAME_S = 1 / 30;
// The glow follows the level's mean over each window. It changes the whole picture, and a whole
// frame costs about a quarter of a second of a core in software, so it is not drawn at the
// programme's beat: a window's mean is shown when it is a visible step (4 dB on the meter's
// scale) away from the glow shown, or when the level held still through the window.
export const GLOW_WINDOW_S = 4;
const GLOW_STEP = 0.1;
const LEVEL_SHOWN = 0.002; // a smaller difference of levels is not seen in the lights
export const LCD_PERIOD_S = 0.25; // the digits change at most four times a second, readable as a meter's

const GREEN = '#20ea73';
const HOT = '#ff8a6b';
const BOOT_TEXT = 'IN   -inf';

export const SILENT_DB = -60; // the reading shown as "-inf"

// Processor meter scale (0 = -40 dBFS, 1 = 0 dBFS, linear in dB) to a clamped dBFS reading. The
// processor reports everything at or below its -40 dBFS floor as 0, which is read as silence.
export function meterDb(level) {
  if (!(level > 0)) return SILENT_DB;
  return Math.min(3, Math.max(SILENT_DB, -40 + 40 * level));
}

// The built-in signal shown before (or without) a processor: a beat whose accents, every fourth
// beat, push the reading past 0 dBFS.
export function demoLevel(t) {
  const phase = (t % BEAT_S) / BEAT_S;
  const accent = Math.floor(t / BEAT_S) % 4 === 0;
  const punch = accent ? Math.exp(-phase * 5.5) * 0.64 : Math.exp(-phase * 8.5) * 0.32;
  return 0.42 + 0.05 * Math.sin(0.7 * t) + punch;
}

// The dBFS reading shown. Without a live output level the output is approximated by the input
// plus the output trim, which is what the trim alone would do to it.
export function shownReading({ level, liveOut, trimDb, showOutput }) {
  const input = meterDb(level);
  if (!showOutput) return input;
  if (liveOut !== null) return meterDb(liveOut);
  return input === SILENT_DB ? SILENT_DB : Math.min(3, Math.max(SILENT_DB, input + trimDb));
}

export function lcdText(showOutput, reading) {
  const src = showOutput ? 'OUT' : 'IN ';
  if (reading <= -59.5) return `${src}  -inf`;
  return `${src}  ${reading > 0 ? '+' : ''}${reading.toFixed(1)}`;
}

export function needleTarget(reading) {
  const frac = Math.min(1, Math.max(0, (reading - VU_SCALE_MIN) / (VU_SCALE_MAX - VU_SCALE_MIN)));
  return Math.min(VU_MIN, Math.max(VU_MAX, VU_MIN + frac * (VU_MAX - VU_MIN)));
}

// The movement's spring and damper over dt seconds, in steps short enough to stay stable; each
// step's updated velocity moves the angle.
export function stepNeedle(state, target, dt) {
  for (let left = dt; left > 1e-9; left -= SPRING_STEP_S) {
    const h = Math.min(SPRING_STEP_S, left);
    state.velocity += (SPRING * (target - state.angle) - DAMPING * state.velocity) * h;
    state.angle += state.velocity * h;
  }
}

// At rest: closer to its target than can be drawn, and slower than it could move there in a frame.
export function needleAtRest(state, target) {
  return Math.abs(target - state.angle) < NEEDLE_SHOWN_RAD / 4 && Math.abs(state.velocity) < NEEDLE_SHOWN_RAD;
}

let dial = null; // { ctx, texture }
let pivot = null;
let lights = null;
let needle = null; // { angle, velocity, text, ... }, from start
let glow = null; // the level shown by the lights, and the window being gathered
export const VU_GLASS_R = 8.53;
const VU_GLASS_Z = 1.85;

// The rectangle of the glass inside which nothing but the needle and the digits ever changes, in
// the gauge's own millimetres ({ left, right, bottom, top }, the dial's centre at 0): the needle's
// sweep from stop to stop and the LCD, with a margin for the needle's width and the antialiased
// edges.
export function changingRect() {
  const margin = 0.4;
  const pivotY = -(VU_PIVOT_Y - VU_CY) * VU_MM_PER_PX;
  const reach = VU_NEEDLE_LEN * Math.sin(VU_MIN);
  const lcdHalf = (VU_LCD.w / 2) * VU_MM_PER_PX;
  const half = Math.max(reach, lcdHalf) + margin;
  return { left: -half, right: half, bottom: pivotY - margin, top: pivotY + VU_NEEDLE_LEN + margin };
}

// A mark's angle on the dial, clockwise from straight up: where the needle, whose rotation runs
// counter-clockwise, comes to rest for that reading.
export function markAngle(db) {
  return -needleTarget(db);
}

export function drawVuStatic(ctx) {
  ctx.clearRect(0, 0, VU_CANVAS, VU_CANVAS);
  const bg = ctx.createRadialGradient(VU_CX, VU_CY, 10, VU_CX, VU_CY, VU_R + 10);
  bg.addColorStop(0, '#54565a');
  bg.addColorStop(1, '#2e3033');
  ctx.fillStyle = bg;
  ctx.beginPath();
  ctx.arc(VU_CX, VU_CY, VU_R + 10, 0, 2 * Math.PI);
  ctx.fill();

  // Canvas angles run from the +x axis; the dial's from straight up.
  const up = -Math.PI / 2;
  ctx.strokeStyle = 'rgba(32,234,115,0.22)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(VU_CX, VU_PIVOT_Y, VU_R, up + markAngle(VU_SCALE_MIN), up + markAngle(VU_SCALE_MAX));
  ctx.stroke();

  ctx.font = 'bold 14px Arial, sans-serif';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  for (const d of VU_MARKS) {
    const a = markAngle(d);
    const dx = Math.sin(a);
    const dy = -Math.cos(a);
    const labelled = VU_LABELLED.includes(d);
    const r0 = labelled ? 112 : 120;
    const colour = d > 0 ? HOT : GREEN;
    ctx.strokeStyle = colour;
    ctx.lineWidth = d === 0 ? 3.4 : 2;
    ctx.beginPath();
    ctx.moveTo(VU_CX + dx * r0, VU_PIVOT_Y + dy * r0);
    ctx.lineTo(VU_CX + dx * VU_R, VU_PIVOT_Y + dy * VU_R);
    ctx.stroke();
    if (!labelled) continue;
    ctx.fillStyle = colour;
    ctx.fillText(d > 0 ? `+${d}` : String(d), VU_CX + dx * (r0 - 15), VU_PIVOT_Y + dy * (r0 - 15));
  }

  ctx.fillStyle = GREEN;
  ctx.font = 'bold 19px Georgia, serif';
  ctx.fillText('KAV', VU_CX, 77);

  ctx.fillStyle = '#141516';
  ctx.beginPath();
  ctx.arc(VU_CX, VU_PIVOT_Y, 5, 0, 2 * Math.PI);
  ctx.fill();
}

export function drawVuLcd(ctx, text) {
  const { x, y, w, h } = VU_LCD;
  ctx.clearRect(x - 2, y - 2, w + 4, h + 4);
  ctx.fillStyle = '#0a0b0b';
  ctx.strokeStyle = 'rgba(32,234,115,0.4)';
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.roundRect(x, y, w, h, 4);
  ctx.fill();
  ctx.stroke();
  ctx.fillStyle = '#3dffa0';
  ctx.font = '600 18px "IBM Plex Mono", monospace';
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';
  ctx.fillText(text, VU_CX, y + h / 2 + 1);
}

// Takes the lights and the renderer whose brightness follows the level; returns the dial's texture
// and the part of the gauge that changes.
export function buildVuMeter(scene, levelLights) {
  lights = levelLights;
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = VU_CANVAS;
  const ctx = canvas.getContext('2d');
  drawVuStatic(ctx);
  drawVuLcd(ctx, BOOT_TEXT);
  const texture = canvasTexture(canvas, SRGBColorSpace);
  dial = { ctx, texture };

  const gauge = new Group();
  gauge.position.copy(P(13, 116, 0));

  const bezel = new Mesh(
    new CylinderGeometry(VU_BEZEL_R, VU_BEZEL_R + 0.3, 1.7, 40).rotateX(Math.PI / 2),
    new MeshStandardMaterial({ color: 0x4b4c4e, metalness: 0.62, roughness: 0.34 }),
  );
  bezel.position.z = 0.85;
  bezel.castShadow = true;

  const face = new Mesh(new CircleGeometry(VU_FACE_R, 48), new MeshStandardMaterial({ map: texture, roughness: 0.5 }));
  face.position.z = 1.72;

  const glass = new Mesh(new CircleGeometry(VU_GLASS_R, 48), new MeshPhysicalMaterial({
    color: 0xffffff, roughness: 0.06, clearcoat: 1, clearcoatRoughness: 0.05, transparent: true, opacity: 0.12,
  }));
  glass.position.z = VU_GLASS_Z;

  // The pivot sits exactly under the dot painted at canvas (150, 225), 75 px below the centre.
  pivot = new Group();
  pivot.position.set(0, -(VU_PIVOT_Y - VU_CY) * VU_MM_PER_PX, 1.8);
  const bar = new Mesh(
    new BoxGeometry(0.22, VU_NEEDLE_LEN, 0.14).translate(0, VU_NEEDLE_LEN / 2, 0),
    new MeshStandardMaterial({ color: 0xe9ebee, roughness: 0.3, metalness: 0.25 }),
  );
  pivot.add(bar);
  pivot.rotation.z = VU_MIN;

  gauge.add(bezel, face, glass, pivot);
  scene.add(gauge);
  gauge.updateMatrixWorld(true);
  const { left, right, bottom, top } = changingRect();
  return {
    texture,
    // What may be drawn on its own when only the needle or the digits changed: the meshes seen
    // through the glass, and the corners of changingRect in the world.
    changing: {
      meshes: [face, glass, bar],
      corners: [[left, bottom], [right, bottom], [right, top], [left, top]]
        .map(([x, y]) => gauge.localToWorld(new Vector3(x, y, VU_GLASS_Z))),
    },
  };
}

export function startVuNeedle() {
  needle = { angle: VU_MIN, velocity: 0, text: BOOT_TEXT, textAt: -Infinity, drawnAt: -Infinity };
  glow = { shown: null, sum: 0, time: 0, low: Infinity, high: -Infinity };
}

// The glow's step. A window opens when the level leaves the level the lights show, gathers the
// level, and at its end has the lights show the level (it held still through the window) or the
// window's mean (a visible step away), or leaves them. Returns true while the lights differ from
// the level or a window is open.
export function stepGlow(state, level, dt) {
  if (state.shown === null) state.shown = level;
  if (state.time === 0 && Math.abs(level - state.shown) <= LEVEL_SHOWN) return false;
  state.sum += level * dt;
  state.time += dt;
  state.low = Math.min(state.low, level);
  state.high = Math.max(state.high, level);
  if (state.time >= GLOW_WINDOW_S) {
    const mean = state.sum / state.time;
    const still = state.high - state.low <= LEVEL_SHOWN;
    if (still && Math.abs(level - state.shown) > LEVEL_SHOWN) state.shown = level;
    else if (Math.abs(mean - state.shown) > GLOW_STEP) state.shown = mean;
    Object.assign(state, { sum: 0, time: 0, low: Infinity, high: -Infinity });
  }
  return state.time > 0 || Math.abs(level - state.shown) > LEVEL_SHOWN;
}

// Frame step 2: the level, the LCD, the needle and the lights, at wall-clock time t. The digits
// and the needle ask for the gauge's frame, the lights for a whole one. Returns true while any of
// them still changes (the demo beat, a swinging needle, digits waiting for their turn, lights
// gathering the level).
export function stepVu(t, dt) {
  const demo = liveMeterIn === null;
  const level = demo ? demoLevel(t) : liveMeterIn;
  const showOutput = controlById('meter_src').lit;
  const reading = shownReading({ level, liveOut: liveMeterOut, trimDb: valueOf(controlById('output')), showOutput });
  const text = lcdText(showOutput, reading);
  let waiting = false;
  if (text !== needle.text) {
    waiting = t - needle.textAt < LCD_PERIOD_S;
    if (!waiting) {
      needle.text = text;
      needle.textAt = t;
      drawVuLcd(dial.ctx, text);
      remip(dial.texture); // only when the digits change
      requestGaugeFrame();
    }
  }
  const target = needleTarget(reading);
  stepNeedle(needle, target, dt);
  const resting = needleAtRest(needle, target);
  if (resting) {
    needle.angle = target;
    needle.velocity = 0;
  }
  const moved = Math.abs(needle.angle - pivot.rotation.z) > NEEDLE_SHOWN_RAD || (resting && needle.angle !== pivot.rotation.z);
  if (moved && t - needle.drawnAt >= NEEDLE_FRAME_S) {
    pivot.rotation.z = needle.angle;
    needle.drawnAt = t;
    requestGaugeFrame();
  }
  const shown = glow.shown;
  const glowing = stepGlow(glow, level, dt);
  if (glow.shown !== shown) {
    applyLevelLights(glow.shown);
    requestFrame();
  }
  return demo || waiting || !resting || moved || glowing;
}

// Brightness only; no colour follows the level.
function applyLevelLights(level) {
  lights.rim.intensity = 0.22 + 0.85 * level;
  lights.badgeGlow.intensity = 0.32 + 0.55 * level;
  for (const light of lights.ventLights) light.intensity = 0.4 + 0.6 * level;
  lights.renderer.toneMappingExposure = 1.08 + 0.14 * level;
}

// What the gauge shows, for the tests and the web view's developer tools.
export function vuState() {
  return needle && { angle: needle.angle, velocity: needle.velocity, text: needle.text, glow: glow.shown };
}
