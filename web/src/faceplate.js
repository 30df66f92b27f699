// The printed faceplate: a 1200 x 2100 canvas (about 15.7 px per mm) with the brushed plate,
// engraved section frames, tick scales, labels and every knob's live value. The plate without the
// live texts is drawn apart, so a changed value is drawn again over its own small patch of it.
import { Box3 } from 'three';
import { P, PW, PH } from './dims.js';
import { UNIT_CONTROLS, colX, controlById, fmt } from './controls.js';
import { requestFrame } from './clock.js';

export const TEXW = 1200;
export const TEXH = Math.round(TEXW * PH / PW);
export const PXMM = TEXW / PW;

const PLATE = '#0a0c0c';
const LINE = 'rgba(244,246,248,0.55)';
const BRACKET = '#f4f6f8';
const TICK = 'rgba(244,246,248,0.85)';
const GREEN = '#20ea73';
const METER_OUT = '#2fe0ff';
const BUMP_Y = 5.4;
const BUMP_X = 4.0;
const Q_KNOBS = ['lf_q', 'mid_q', 'hf_q'];
const STREAK_SEED = 720;
const LIVE_PAD = 3; // px round a live text's ink, for antialiasing

// Canvas y runs downward, panel y upward.
export function mm2px(x, y) {
  return [x / PW * TEXW, TEXH - y / PH * TEXH];
}

let faceDirty = null; // null, 'texts' (a value changed) or 'whole' (a font arrived)

// Any number of marks within one frame cost one redraw: of the live texts, or of everything when
// any mark asked for that. The texts' patches are known only once they are drawn again.
export function markFace(whole = false) {
  faceDirty = whole || faceDirty === 'whole' ? 'whole' : 'texts';
  requestFrame(whole ? null : new Box3());
}

// The part of the world a patch of the canvas covers: a flat box on the plate's surface.
export function patchBox({ x, y, w, h }) {
  const mm = (px, py) => P(px / PXMM, (TEXH - py) / PXMM, 0);
  return new Box3().setFromPoints([mm(x, y), mm(x + w, y + h)]);
}

export function takeFaceDirty() {
  const dirty = faceDirty;
  faceDirty = null;
  return dirty;
}

function fillPlate(ctx) {
  ctx.fillStyle = PLATE;
  ctx.fillRect(0, 0, TEXW, TEXH);
  const sheen = ctx.createLinearGradient(0, 0, TEXW, 0);
  sheen.addColorStop(0, 'rgba(255,255,255,0.02)');
  sheen.addColorStop(0.5, 'rgba(255,255,255,0.06)');
  sheen.addColorStop(1, 'rgba(255,255,255,0.02)');
  ctx.fillStyle = sheen;
  ctx.fillRect(0, 0, TEXW, TEXH);
}

// A small seeded generator (mulberry32): the streaks lie where they lay, however often the plate
// is drawn.
function seeded(seed) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function brushStreaks(ctx) {
  const random = seeded(STREAK_SEED);
  ctx.strokeStyle = 'rgba(255,255,255,0.03)';
  ctx.lineWidth = 1;
  for (let i = 0; i < 140; i++) {
    const y = random() * TEXH;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(TEXW, y + (random() - 0.5) * 3);
    ctx.stroke();
  }
}

function frameRect(ctx, x0, y0, x1, y1) {
  const [l, b] = mm2px(x0, y0);
  const [r, t] = mm2px(x1, y1);
  ctx.strokeStyle = LINE;
  ctx.lineWidth = 1.6;
  ctx.beginPath();
  ctx.roundRect(l, t, r - l, b - t, 3.2);
  ctx.stroke();

  const ARM = 9;
  ctx.strokeStyle = BRACKET;
  ctx.lineWidth = 2.2;
  for (const [cx, cy, dx, dy] of [[l, t, 1, 1], [r, t, -1, 1], [l, b, 1, -1], [r, b, -1, -1]]) {
    ctx.beginPath();
    ctx.moveTo(cx + dx * ARM, cy);
    ctx.lineTo(cx, cy);
    ctx.lineTo(cx, cy + dy * ARM);
    ctx.stroke();
  }
}

// The frame side beside a Q knob bulges away from it like an engraved line around a drilled hole.
function routeAroundKnob(ctx, sideX, bulgeX, y) {
  const [sx, top] = mm2px(sideX, y + BUMP_Y);
  const [bx, bottom] = mm2px(bulgeX, y - BUMP_Y);
  const left = Math.min(sx, bx) - 3;
  const right = Math.max(sx, bx) + 3;
  // Erase back to the bare plate (base colour and sheen) so no darker patch shows.
  ctx.save();
  ctx.beginPath();
  ctx.rect(left, top, right - left, bottom - top);
  ctx.clip();
  fillPlate(ctx);
  ctx.restore();

  ctx.strokeStyle = LINE;
  ctx.lineWidth = 1.6;
  ctx.beginPath();
  ctx.moveTo(sx, top);
  ctx.bezierCurveTo(bx, top, bx, bottom, sx, bottom);
  ctx.stroke();
}

function knobTicks(ctx, c) {
  const scale = c.mini ? 0.62 : 1;
  const [cx, cy] = mm2px(colX(c), c.y);
  ctx.strokeStyle = TICK;
  for (let i = 0; i <= 10; i++) {
    const a = (-135 + 27 * i) * Math.PI / 180; // clockwise from 12 o'clock
    const dx = Math.sin(a);
    const dy = -Math.cos(a);
    const r0 = 5.8 * scale * PXMM;
    const r1 = 6.6 * scale * PXMM;
    ctx.lineWidth = i % 5 === 0 ? 2 : 1.1;
    ctx.beginPath();
    ctx.moveTo(cx + dx * r0, cy + dy * r0);
    ctx.lineTo(cx + dx * r1, cy + dy * r1);
    ctx.stroke();
  }
}

function labelOffset(c) {
  if (c.type !== 'knob') return 5.4;
  return c.mini ? 5.2 : 8.3;
}

function drawLabels(ctx) {
  ctx.textAlign = 'center';
  ctx.textBaseline = 'alphabetic';
  for (const c of UNIT_CONTROLS) {
    if (!c.label) continue;
    ctx.font = `500 ${c.mini ? 15 : 24}px "IBM Plex Mono", monospace`;
    ctx.fillStyle = '#f4f6f8';
    ctx.fillText(c.label, ...mm2px(colX(c), c.y + labelOffset(c)));
  }
}

// The texts that follow the controls: every knob's value, and the meter source's state. The
// meter-source switch sits at the gauge's lower rim, where a label above it would be hidden by
// the gauge; its state label goes to its right instead.
export function liveTexts() {
  const texts = UNIT_CONTROLS.filter((c) => c.type === 'knob').map((c) => ({
    text: fmt(c), font: `500 ${c.mini ? 19 : 32}px "IBM Plex Mono", monospace`, colour: GREEN,
    align: 'center', baseline: 'alphabetic', at: mm2px(colX(c), c.y - (c.mini ? 5.8 : 9.3)),
  }));
  const meter = controlById('meter_src');
  texts.push({
    text: meter.lit ? 'OUT' : 'IN', font: '500 15px "IBM Plex Mono", monospace', colour: meter.lit ? METER_OUT : GREEN,
    align: 'left', baseline: 'middle', at: mm2px(colX(meter) + 3.4, meter.y),
  });
  return texts;
}

// Draws a live text and returns the box its ink covers, padded and in whole pixels.
export function drawLiveText(ctx, t) {
  ctx.font = t.font;
  ctx.textAlign = t.align;
  ctx.textBaseline = t.baseline;
  ctx.fillStyle = t.colour;
  const [x, y] = t.at;
  ctx.fillText(t.text, x, y);
  const m = ctx.measureText(t.text);
  const left = Math.max(0, Math.floor(x - m.actualBoundingBoxLeft - LIVE_PAD));
  const top = Math.max(0, Math.floor(y - m.actualBoundingBoxAscent - LIVE_PAD));
  const right = Math.min(TEXW, Math.ceil(x + m.actualBoundingBoxRight + LIVE_PAD));
  const bottom = Math.min(TEXH, Math.ceil(y + m.actualBoundingBoxDescent + LIVE_PAD));
  return { x: left, y: top, w: right - left, h: bottom - top };
}

// The smallest box holding both.
export function unionBox(a, b) {
  const x = Math.min(a.x, b.x);
  const y = Math.min(a.y, b.y);
  return { x, y, w: Math.max(a.x + a.w, b.x + b.w) - x, h: Math.max(a.y + a.h, b.y + b.h) - y };
}

// Everything printed on the plate except the live texts.
export function drawPlate(ctx) {
  ctx.clearRect(0, 0, TEXW, TEXH);
  fillPlate(ctx);
  brushStreaks(ctx);

  for (let k = 0; k < 3; k++) {
    const x0 = 25.4 * k + 1.6;
    const x1 = 25.4 * (k + 1) - 1.6;
    frameRect(ctx, x0, 85, x1, 127);
    frameRect(ctx, x0, 1.0, x1, 63);
  }

  for (const id of Q_KNOBS) {
    const c = controlById(id);
    const x = colX(c);
    routeAroundKnob(ctx, x - 1.6, x - 1.6 - BUMP_X, c.y);
    routeAroundKnob(ctx, x + 1.6, x + 1.6 + BUMP_X, c.y);
  }

  for (const c of UNIT_CONTROLS) if (c.type === 'knob') knobTicks(ctx, c);
  drawLabels(ctx);

  const [bx, by] = mm2px(70.5, 0.9);
  ctx.fillStyle = GREEN;
  ctx.fillRect(bx, by, 3.4, 3.4);
}
