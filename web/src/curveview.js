// The CURVE view: a glass panel in the bottom bar, above the readout, with the equaliser's curve
// over the live spectrum and a marker for each band. The native side sends both only while its
// analyser is on, which the page asks for while the view is open; opened or closed, the unit is
// fitted again to the band left above the bottom bar, so the view covers none of it and every
// knob stays in reach. Closed, the view does nothing: no frame, no drawing, no observer, and what
// arrives is only kept (the curve) or dropped (a late spectrum frame). Open, it draws into its own
// canvas, at most once a display frame, only when something it shows has changed: a curve, a
// spectrum frame, a marker's control, its size. The stage is not drawn for any of that. A
// spectrum frame draws only the plot again, inside it: the web view repaints what a drawing
// touched, with everything under it, and the spectrum moves many times a second.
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

function path(points, close) {
  ctx.beginPath();
  ctx.moveTo(...points[0]);
  for (let i = 1; i < points.length; i++) ctx.lineTo(...points[i]);
  if (close) ctx.closePath();
}

// Lines on the pixel grid: half-pixel centres keep one-pixel lines sharp.
function rule(x0, y0, x1, y1) {
  ctx.beginPath();
  ctx.moveTo(x0, y0);
  ctx.lineTo(x1, y1);
  ctx.stroke();
}

// The plot's lines, and with the labels the scales' numbers around it.
function drawGrid(plot, labels) {
  const crisp = (v) => Math.round(v) + 0.5;
  const bottom = plot.y + plot.h;
  ctx.lineWidth = 1;
  for (const f of F_LINES) {
    ctx.strokeStyle = F_LABELS.some(([lf]) => lf === f) ? `rgba(${GREEN},0.2)` : `rgba(${GREEN},0.07)`;
    const x = crisp(freqToX(f, plot));
    rule(x, plot.y, x, bottom);
  }
  for (const db of DB_LINES) {
    ctx.strokeStyle = db === 0 ? `rgba(${GREEN},0.3)` : `rgba(${GREEN},0.1)`;
    const y = crisp(dbToY(db, plot));
    rule(plot.x, y, plot.x + plot.w, y);
  }
  ctx.strokeStyle = `rgba(${GREEN},0.2)`;
  ctx.strokeRect(crisp(plot.x), crisp(plot.y), Math.round(plot.w) - 1, Math.round(plot.h) - 1);
  if (!labels) return;

  ctx.font = LABEL_FONT;
  ctx.fillStyle = `rgba(${GREEN},0.6)`;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'middle';
  for (const db of DB_LINES) ctx.fillText(db > 0 ? `+${db}` : String(db), plot.x - 5, dbToY(db, plot));
  ctx.textAlign = 'center';
  ctx.textBaseline = 'top';
  for (const [f, text] of F_LABELS) ctx.fillText(text, freqToX(f, plot), bottom + 3);
}

function drawSpectrum(plot) {
  const outline = spectrumOutline(spectrum, plot);
  path(outline, true);
  ctx.fillStyle = `rgba(${INK},0.11)`;
  ctx.fill();
  path(outline.slice(1, -1), false);
  ctx.strokeStyle = `rgba(${INK},0.3)`;
  ctx.lineWidth = 1;
  ctx.stroke();
  // Which signal it is: the meter's source, in the corner, out of the curve's way.
  ctx.font = LABEL_FONT;
  ctx.fillStyle = `rgba(${INK},0.45)`;
  ctx.textAlign = 'right';
  ctx.textBaseline = 'top';
  ctx.fillText(`SPECTRUM ${source().toUpperCase()}`, plot.x + plot.w - 5, plot.y + 4);
}

function drawCurve(plot, shown) {
  const points = curvePoints(curve, plot);
  const zero = dbToY(0, plot);
  if (shown) {
    path([[points[0][0], zero], ...points, [points.at(-1)[0], zero]], true);
    ctx.fillStyle = `rgba(${GREEN},0.08)`;
    ctx.fill();
  }
  path(points, false);
  ctx.strokeStyle = shown ? `rgb(${GREEN})` : `rgba(${GREEN},0.35)`;
  ctx.lineWidth = 1.75;
  ctx.lineJoin = 'round';
  ctx.stroke();
}

function drawMarkers(plot, values, shown) {
  ctx.font = LABEL_FONT;
  ctx.textAlign = 'center';
  ctx.lineWidth = 1.5;
  for (const m of markerPoints(values, curve, plot)) {
    ctx.beginPath();
    ctx.arc(m.x, m.y, 3.5, 0, 2 * Math.PI);
    ctx.fillStyle = '#0c0e0e';
    ctx.fill();
    ctx.strokeStyle = shown ? `rgb(${GREEN})` : `rgba(${GREEN},0.5)`;
    ctx.stroke();
    // The name above the marker, or below it near the top; kept inside the plot's width.
    const half = ctx.measureText(m.label).width / 2;
    const x = Math.min(plot.x + plot.w - half, Math.max(plot.x + half, m.x));
    const above = m.y - 6 - 9 >= plot.y;
    ctx.textBaseline = above ? 'bottom' : 'top';
    ctx.fillStyle = `rgba(${GREEN},${shown ? 0.9 : 0.5})`;
    ctx.fillText(m.label, x, above ? m.y - 6 : m.y + 6);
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
  if (canvas.width !== bw || canvas.height !== bh) {
    canvas.width = bw;
    canvas.height = bh;
    whole = true;
  }
  ctx.setTransform(bw / w, 0, 0, bh / h, 0, 0);
  const plot = plotArea(w, h);
  ctx.save();
  if (whole) {
    ctx.clearRect(0, 0, w, h);
    fallbackLabels = !document.fonts?.check(LABEL_FONT);
  } else {
    // Only the spectrum moved: the plot is drawn again inside its frame, the labels round it and
    // the markers' names below it kept.
    ctx.beginPath();
    ctx.rect(plot.x, plot.y, plot.w, plot.h);
    ctx.clip();
    ctx.clearRect(plot.x, plot.y, plot.w, plot.h);
  }
  const shown = curveShown(curve);
  const values = Object.fromEntries(MARKER_IDS.map((id) => [id, valueOf(controlById(id))]));
  drawGrid(plot, whole);
  if (spectrum) drawSpectrum(plot);
  drawCurve(plot, shown);
  drawMarkers(plot, values, shown);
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

// How many times the view has drawn, for the tests and the web view's developer tools.
export function curveDraws() {
  return draws;
}
