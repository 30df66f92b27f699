// The equaliser's curve and the spectrum as plain geometry: where a frequency, a gain and a level
// fall in the plot, the points of the line and of the filled shape, and where each band's marker
// sits. The curve itself is the native side's: the page draws the numbers it is sent and holds no
// filter formulas.

export const F_LOW = 20;
export const F_HIGH = 20000;
export const DB_SPAN = 18; // the curve's scale: ±18 dB
export const DB_LINES = [-12, -6, 0, 6, 12];
export const SPECTRUM_FLOOR = -90; // dBFS at the plot's bottom; 0 dBFS is at its top
// Frequencies with a grid line, and those of them labelled.
export const F_LINES = [20, 30, 40, 50, 60, 70, 80, 90, 100, 200, 300, 400, 500, 600, 700, 800, 900,
  1000, 2000, 3000, 4000, 5000, 6000, 7000, 8000, 9000, 10000, 20000];
export const F_LABELS = [[100, '100'], [1000, '1k'], [10000, '10k']];

// The room the labels take around the plot, in CSS pixels: dB figures on the left, frequencies
// below.
const MARGIN = { left: 26, right: 8, top: 8, bottom: 15 };

// The plot's rectangle in a canvas box of w × h CSS pixels.
export function plotArea(w, h) {
  return {
    x: MARGIN.left, y: MARGIN.top,
    w: Math.max(1, w - MARGIN.left - MARGIN.right), h: Math.max(1, h - MARGIN.top - MARGIN.bottom),
  };
}

const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));

// Frequencies outside the axis are drawn at its ends.
export function freqToX(f, plot) {
  const t = Math.log(clamp(f, F_LOW, F_HIGH) / F_LOW) / Math.log(F_HIGH / F_LOW);
  return plot.x + t * plot.w;
}

// Gains beyond ±18 dB, and a curve falling towards -∞ in a filter's stop band, run along the edge.
export function dbToY(db, plot) {
  const v = Number.isFinite(db) ? clamp(db, -DB_SPAN, DB_SPAN) : (db > 0 ? DB_SPAN : -DB_SPAN);
  return plot.y + (DB_SPAN - v) / (2 * DB_SPAN) * plot.h;
}

// Silence comes as very low levels, or as no number at all: both lie on the floor.
export function levelToY(dbfs, plot) {
  const v = Number.isFinite(dbfs) ? clamp(dbfs, SPECTRUM_FLOOR, 0) : SPECTRUM_FLOOR;
  return plot.y + v / SPECTRUM_FLOOR * plot.h;
}

// The frequency of point i of n, spaced evenly in log frequency from `from` to `to` inclusive.
export function pointFreq(i, n, from, to) {
  return from * (to / from) ** (i / (n - 1));
}

// A "curve" or "spectrum" payload as { from, to, db[, eqIn] }, or null when it is not one. An entry
// that is not a number (an infinite level has no JSON form) reads as -∞.
export function readSeries(payload) {
  if (!payload || !Array.isArray(payload.db) || payload.db.length < 2) return null;
  const { from, to } = payload;
  if (!(Number.isFinite(from) && Number.isFinite(to) && from > 0 && to > from)) return null;
  const db = payload.db.map((v) => (Number.isFinite(v) ? v : -Infinity));
  return { from, to, db, eqIn: payload.eqIn !== false };
}

// The curve's gain at a frequency, straight between its points on the log axis; beyond its ends,
// the end's value.
export function curveAt(curve, f) {
  const n = curve.db.length;
  const t = clamp(Math.log(f / curve.from) / Math.log(curve.to / curve.from), 0, 1) * (n - 1);
  const i = Math.min(n - 2, Math.floor(t));
  const a = curve.db[i];
  const b = curve.db[i + 1];
  const k = t - i;
  if (Number.isFinite(a) && Number.isFinite(b)) return a + (b - a) * k;
  return k < 0.5 ? a : b; // nothing lies between a number and -∞: the nearer point's value
}

// Whether the curve is drawn as sent: without one, or with the equaliser out, it is flat at 0 dB.
export function curveShown(curve) {
  return curve !== null && curve.eqIn;
}

// The line's points, [x, y] in CSS pixels.
export function curvePoints(curve, plot) {
  if (!curveShown(curve)) return [[plot.x, dbToY(0, plot)], [plot.x + plot.w, dbToY(0, plot)]];
  return curve.db.map((db, i) => [freqToX(pointFreq(i, curve.db.length, curve.from, curve.to), plot), dbToY(db, plot)]);
}

// The spectrum's filled shape: its top edge, closed along the plot's bottom.
export function spectrumOutline(spectrum, plot) {
  const { db, from, to } = spectrum;
  const top = db.map((v, i) => [freqToX(pointFreq(i, db.length, from, to), plot), levelToY(v, plot)]);
  const bottom = plot.y + plot.h;
  return [[top[0][0], bottom], ...top, [top.at(-1)[0], bottom]];
}

// Each band's marker from the values the controls hold (in their own units, by id): the high-pass
// sits on the curve as drawn at its frequency, each bell or shelf at its frequency and gain.
export function markerPoints(values, curve, plot) {
  const hpfDb = curveShown(curve) ? curveAt(curve, values.hpf) : 0;
  return [
    { label: 'HPF', x: freqToX(values.hpf, plot), y: dbToY(hpfDb, plot) },
    { label: 'LF', x: freqToX(values.lf_freq, plot), y: dbToY(values.lf_gain, plot) },
    { label: 'MID', x: freqToX(values.mid_freq, plot), y: dbToY(values.mid_gain, plot) },
    { label: 'HF', x: freqToX(values.hf_freq, plot), y: dbToY(values.hf_gain, plot) },
  ];
}

// The controls a marker is placed from.
export const MARKER_IDS = ['hpf', 'lf_freq', 'lf_gain', 'mid_freq', 'mid_gain', 'hf_freq', 'hf_gain'];
