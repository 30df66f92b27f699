// The CURVE view: a glass panel in the bottom bar, above the readout, with the equaliser's curve
// over the live spectrum and a marker for each band. The native side sends both only while its
// analyser is on, which the page asks for while the view is open; opened or closed, the unit is
// fitted again to the band left above the bottom bar, so the view covers none of it and every
// knob stays in reach. Closed, the view does nothing: no frame, no drawing, no observer, and what
// arrives is only kept (the curve) or dropped (a late spectrum frame). Open, it draws into its own
// canvas, at most once a display frame, only when something it shows has changed: a curve, a
// spectrum frame, a marker's control, its size. The stage is not drawn for any of that. A
// spectrum frame draws only the plot again, inside it: the web view repaints what a drawing
// touched, with everything under it, and the spectrum moves many times a second. The plot's
// other layers are drawn into two canvases of their own at a whole drawing (the grid under the
// spectrum, the curve and the markers over it), so that a spectrum frame only lays them back.
import { JUCE_BACKEND, onNative, remember, sendAnalyser } from './bridge.js';
import { controlById, fmt, valueOf } from './controls.js';
import {
  DB_LINES, F_LABELS, F_LINES, MARKER_IDS, curvePoints, curveShown, dbToY, freqToX, markerPoints, plotArea,
  readSeries, spectrumOutline,
} from './curve.js';

const GREEN = '32,234,115'; // the readouts' LCD green
const INK = '228,228,229';
const LABEL_FONT = '500 9px "IBM Plex Mono", monospace';

let el = null;
let ctx = null;
// The plot's fixed layers while the view is open; emptied at closing.
let under = null;
let over = null;
let open = false;
let curve = null; // the latest "curve"; kept while closed, it shows at the next opening until a new one comes
let spectrum = null; // dropped at closing: old levels are no picture of the signal at the next opening
let frameId = 0;
let whole = true; // something outside the plot changed since the last drawing
let fallbackLabels = false; // the labels were last drawn before their face arrived
let draws = 0;
let watch = null;
let refit = null;

// The analyser listens where the meter does: IN or OUT.
const source = () => (controlById('meter_src').lit ? 'out' : 'in');

function showPressed() {
  el.button.setAttribute('aria-pressed', String(open));
  el.button.title = open ? 'Hide the equaliser curve' : 'Show the equaliser curve over the spectrum';
}

function setOpen(next) {
  open = next;
  el.view.hidden = !open;
  showPressed();
  if (open) {
    whole = true;
    watch.observe(el.canvas); // its first report draws the view
  } else {
    watch.disconnect();
    cancelAnimationFrame(frameId);
    frameId = 0;
    spectrum = null;
    for (const l of [under, over]) sizeTo(l.canvas, 0, 0);
  }
  sendAnalyser(open ? source() : 'off');
}

function toggle() {
  setOpen(!open);
  remember({ curveOpen: open });
  refit();
}

function schedule() {
  if (open && !frameId) frameId = requestAnimationFrame(draw);
}

// A change of more than the spectrum: the next drawing is of the whole view.
function scheduleWhole() {
  whole = true;
  schedule();
}

// Escape closes the view, unless a text field, the preset browser or a MIDI learn took it first.
function onKey(e) {
  if (!open || e.key !== 'Escape' || e.defaultPrevented || e.target.closest?.('input')) return;
  e.preventDefault();
  toggle();
}

// Called for every change of a control's value; only the meter source and the markers' controls
// matter, and only while the view is open.
export function curveControlChanged(c) {
  if (!open) return;
  if (c.id === 'meter_src') sendAnalyser(source());
  if (c.id === 'meter_src' || MARKER_IDS.includes(c.id)) scheduleWhole();
}

function onCurve(payload) {
  const next = readSeries(payload);
  if (!next) return;
  curve = next;
  scheduleWhole();
}

function onSpectrum(payload) {
  if (!open) return;
  const next = readSeries(payload);
  if (!next) return;
  spectrum = next;
  schedule();
}

function layer() {
  const canvas = document.createElement('canvas');
  sizeTo(canvas, 0, 0);
  return { canvas, ctx: canvas.getContext('2d') };
}

// Gives the canvas that size in pixels, unless it has it; true when it had not.
function sizeTo(canvas, width, height) {
  if (canvas.width === width && canvas.height === height) return false;
  canvas.width = width;
  canvas.height = height;
  return true;
}

function path(g, points, close) {
  g.beginPath();
  g.moveTo(...points[0]);
  for (let i = 1; i < points.length; i++) g.lineTo(...points[i]);
  if (close) g.closePath();
}

// Lines on the pixel grid: half-pixel centres keep one-pixel lines sharp.
function rule(g, x0, y0, x1, y1) {
  g.beginPath();
  g.moveTo(x0, y0);
  g.lineTo(x1, y1);
  g.stroke();
}

// The plot's lines and the scales' numbers around it.
function drawGrid(g, plot) {
  const crisp = (v) => Math.round(v) + 0.5;
  const bottom = plot.y + plot.h;
  g.lineWidth = 1;
  for (const f of F_LINES) {
    g.strokeStyle = F_LABELS.some(([lf]) => lf === f) ? `rgba(${GREEN},0.2)` : `rgba(${GREEN},0.07)`;
    const x = crisp(freqToX(f, plot));
    rule(g, x, plot.y, x, bottom);
  }
  for (const db of DB_LINES) {
    g.strokeStyle = db === 0 ? `rgba(${GREEN},0.3)` : `rgba(${GREEN},0.1)`;
    const y = crisp(dbToY(db, plot));
    rule(g, plot.x, y, plot.x + plot.w, y);
  }
  g.strokeStyle = `rgba(${GREEN},0.2)`;
  g.strokeRect(crisp(plot.x), crisp(plot.y), Math.round(plot.w) - 1, Math.round(plot.h) - 1);
  g.font = LABEL_FONT;
  g.fillStyle = `rgba(${GREEN},0.6)`;
  g.textAlign = 'right';
  g.textBaseline = 'middle';
  for (const db of DB_LINES) g.fillText(db > 0 ? `+${db}` : String(db), plot.x - 5, dbToY(db, plot));
  g.textAlign = 'center';
  g.textBaseline = 'top';
  for (const [f, text] of F_LABELS) g.fillText(text, freqToX(f, plot), bottom + 3);
}

function drawSpectrum(g, plot) {
  const outline = spectrumOutline(spectrum, plot);
  path(g, outline, true);
  g.fillStyle = `rgba(${INK},0.11)`;
  g.fill();
  path(g, outline.slice(1, -1), false);
  g.strokeStyle = `rgba(${INK},0.3)`;
  g.lineWidth = 1;
  g.stroke();
  // Which signal it is: the meter's source, in the corner, out of the curve's way.
  g.font = LABEL_FONT;
  g.fillStyle = `rgba(${INK},0.45)`;
  g.textAlign = 'right';
  g.textBaseline = 'top';
  g.fillText(`SPECTRUM ${source().toUpperCase()}`, plot.x + plot.w - 5, plot.y + 4);
}

function drawCurve(g, plot, shown) {
  const points = curvePoints(curve, plot);
  const zero = dbToY(0, plot);
  if (shown) {
    path(g, [[points[0][0], zero], ...points, [points.at(-1)[0], zero]], true);
    g.fillStyle = `rgba(${GREEN},0.08)`;
    g.fill();
  }
  path(g, points, false);
  g.strokeStyle = shown ? `rgb(${GREEN})` : `rgba(${GREEN},0.35)`;
  g.lineWidth = 1.75;
  g.lineJoin = 'round';
  g.stroke();
}

function drawMarkers(g, plot, values, shown) {
  g.font = LABEL_FONT;
  g.textAlign = 'center';
  g.lineWidth = 1.5;
  for (const m of markerPoints(values, curve, plot)) {
    g.beginPath();
    g.arc(m.x, m.y, 3.5, 0, 2 * Math.PI);
    g.fillStyle = '#0c0e0e';
    g.fill();
    g.strokeStyle = shown ? `rgb(${GREEN})` : `rgba(${GREEN},0.5)`;
    g.stroke();
    // The name above the marker, or below it near the top; kept inside the plot's width.
    const half = g.measureText(m.label).width / 2;
    const x = Math.min(plot.x + plot.w - half, Math.max(plot.x + half, m.x));
    const above = m.y - 6 - 9 >= plot.y;
    g.textBaseline = above ? 'bottom' : 'top';
    g.fillStyle = `rgba(${GREEN},${shown ? 0.9 : 0.5})`;
    g.fillText(m.label, x, above ? m.y - 6 : m.y + 6);
  }
}

// What the picture shows, for assistive technology.
function describe(shown) {
  const [hpf, lfF, lfG, midF, midG, hfF, hfG] = MARKER_IDS.map(controlById).map(fmt);
  const text = `${shown ? 'Equaliser curve' : 'Equaliser flat'}: HPF ${hpf}, LF ${lfG} at ${lfF}, MID ${midG} at ${midF}, `
    + `HF ${hfG} at ${hfF}${spectrum ? `, over the ${source() === 'in' ? 'input' : 'output'} spectrum` : ''}`;
  if (el.canvas.getAttribute('aria-label') !== text) el.canvas.setAttribute('aria-label', text);
}

function draw() {
  frameId = 0;
  const { canvas } = el;
  const w = canvas.clientWidth;
  const h = canvas.clientHeight;
  if (w === 0 || h === 0) return; // open while the bottom bar waits for the tour to end
  const ratio = window.devicePixelRatio || 1;
  const bw = Math.round(w * ratio);
  const bh = Math.round(h * ratio);
  if (sizeTo(canvas, bw, bh)) whole = true;
  const plot = plotArea(w, h);
  const shown = curveShown(curve);
  if (whole) {
    const values = Object.fromEntries(MARKER_IDS.map((id) => [id, valueOf(controlById(id))]));
    for (const l of [under, over]) {
      sizeTo(l.canvas, bw, bh);
      l.ctx.setTransform(bw / w, 0, 0, bh / h, 0, 0);
      l.ctx.clearRect(0, 0, w, h);
    }
    drawGrid(under.ctx, plot);
    drawCurve(over.ctx, plot, shown);
    drawMarkers(over.ctx, plot, values, shown);
    fallbackLabels = !document.fonts?.check(LABEL_FONT);
  }
  ctx.setTransform(bw / w, 0, 0, bh / h, 0, 0);
  ctx.save();
  if (whole) {
    ctx.clearRect(0, 0, w, h);
  } else {
    // Only the spectrum moved: the plot is drawn again inside its frame, the labels round it and
    // the markers' names below it kept.
    ctx.beginPath();
    ctx.rect(plot.x, plot.y, plot.w, plot.h);
    ctx.clip();
    ctx.clearRect(plot.x, plot.y, plot.w, plot.h);
  }
  ctx.drawImage(under.canvas, 0, 0, w, h);
  if (spectrum) drawSpectrum(ctx, plot);
  ctx.drawImage(over.canvas, 0, 0, w, h);
  ctx.restore();
  describe(shown);
  whole = false;
  draws += 1;
}

// `restore` opens the view as the instance left it, before the bottom bar first appears, so the
// hero framing is fitted with it in place; `fit` fits the unit again after a click changed it.
export function installCurveView({ restore, fit }) {
  const byId = (id) => document.getElementById(id);
  el = { view: byId('curveView'), canvas: byId('curveCanvas'), button: byId('curveToggle') };
  ctx = el.canvas.getContext('2d');
  under = layer();
  over = layer();
  refit = fit;
  watch = new ResizeObserver(scheduleWhole);
  // The labels' face, once it arrives, replaces the fallback they were drawn in: a spectrum frame
  // keeps them as they are.
  document.fonts?.addEventListener('loadingdone', () => {
    if (fallbackLabels && document.fonts.check(LABEL_FONT)) scheduleWhole();
  });
  el.button.addEventListener('click', toggle);
  document.addEventListener('keydown', onKey);
  if (JUCE_BACKEND) {
    onNative('curve', onCurve);
    onNative('spectrum', onSpectrum);
  }
  showPressed();
  if (restore) setOpen(true);
}

export function curveViewOpen() {
  return open;
}

// How many times the view has drawn, for the tests and the web view's developer tools.
export function curveDraws() {
  return draws;
}
