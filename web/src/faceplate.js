// The printed faceplate: a 1200 x 2100 canvas (about 15.7 px per mm) with the brushed plate,
// engraved section frames, tick scales, labels and every knob's live value.
import { PW, PH } from './dims.js';
import { CONTROLS, colX, controlById, fmt } from './controls.js';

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

// Canvas y runs downward, panel y upward.
export function mm2px(x, y) {
  return [x / PW * TEXW, TEXH - y / PH * TEXH];
}

let faceDirty = false;

// Any number of marks within one frame cost one redraw.
export function markFace() {
  faceDirty = true;
}

export function takeFaceDirty() {
  const dirty = faceDirty;
  faceDirty = false;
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

function brushStreaks(ctx) {
  ctx.strokeStyle = 'rgba(255,255,255,0.03)';
  ctx.lineWidth = 1;
  for (let i = 0; i < 140; i++) {
    const y = Math.random() * TEXH;
    ctx.beginPath();
    ctx.moveTo(0, y);
    ctx.lineTo(TEXW, y + (Math.random() - 0.5) * 3);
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
  for (const c of CONTROLS) {
    const x = colX(c);
    if (c.label) {
      ctx.font = `500 ${c.mini ? 15 : 24}px "IBM Plex Mono", monospace`;
      ctx.fillStyle = '#f4f6f8';
      ctx.fillText(c.label, ...mm2px(x, c.y + labelOffset(c)));
    }
    if (c.type === 'knob') {
      ctx.font = `500 ${c.mini ? 19 : 32}px "IBM Plex Mono", monospace`;
      ctx.fillStyle = GREEN;
      ctx.fillText(fmt(c), ...mm2px(x, c.y - (c.mini ? 5.8 : 9.3)));
    }
  }
  // The meter-source switch sits at the gauge's lower rim, where a label above it would be
  // hidden by the gauge; its state label goes to its right instead.
  const meter = controlById('meter_src');
  ctx.font = '500 15px "IBM Plex Mono", monospace';
  ctx.textAlign = 'left';
  ctx.textBaseline = 'middle';
  ctx.fillStyle = meter.lit ? METER_OUT : GREEN;
  ctx.fillText(meter.lit ? 'OUT' : 'IN', ...mm2px(colX(meter) + 3.4, meter.y));
}

export function drawFaceplate(ctx) {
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

  for (const c of CONTROLS) if (c.type === 'knob') knobTicks(ctx, c);
  drawLabels(ctx);

  const [bx, by] = mm2px(70.5, 0.9);
  ctx.fillStyle = GREEN;
  ctx.fillRect(bx, by, 3.4, 3.4);
}
