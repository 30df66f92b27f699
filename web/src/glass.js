// Frosted glass under the HUD panels, the same in every engine. A web view that draws without
// compositing layers (WebKitGTK as the framework sets it up) ignores backdrop-filter, so each
// panel marked `glass` holds a blurred copy of the scene behind it instead: the picture is copied
// at a quarter of its size, each visible panel takes its own patch of that copy into a small
// canvas under its tint, and blurs that patch's pixels once, there. A CSS filter would blur the
// panel again at full size each time the web view repaints any part of it (a spectrum frame in
// the curve view, a readout's text during a drag). The copy is taken after a frame that drew
// something behind a visible panel, or when a panel comes into view or changes size; nothing
// here runs otherwise.
import { imageDataRGBA } from 'stackblur-canvas';

// CSS pixels per pixel of the copies: the blurs (4 to 8 px) leave nothing finer to see.
const SCALE = 4;
// The copy reaches this many blur radii past the panel's edges, so the blur does not fade at them.
const REACH = 3;

let source = null; // the renderer's canvas, whose drawing buffer is kept between frames
let overlay = null; // the boxes drawn since over it (a 2D canvas of the same size, or empty)
const shot = document.createElement('canvas');
const shotCtx = shot.getContext('2d');
// Something was drawn since the copy was taken, behind no panel shown then.
let shotStale = true;
const panels = [];

// Whether the panel takes part in layout now (neither it nor an ancestor is display: none).
const shown = (p) => p.el.getClientRects().length > 0;

// The panel's blur (a Gaussian's deviation), and how far its copy reaches past its edges, in CSS
// pixels.
const blurOf = (el) => parseFloat(getComputedStyle(el).getPropertyValue('--blur')) || 0;
const marginOf = (el) => REACH * blurOf(el);

function takeShot() {
  const w = Math.max(1, Math.ceil(source.clientWidth / SCALE));
  const h = Math.max(1, Math.ceil(source.clientHeight / SCALE));
  if (shot.width !== w || shot.height !== h) {
    shot.width = w;
    shot.height = h;
  }
  shotCtx.imageSmoothingQuality = 'high';
  for (const layer of [source, overlay]) {
    shotCtx.drawImage(layer, 0, 0, source.width, source.height, 0, 0, source.clientWidth / SCALE, source.clientHeight / SCALE);
  }
  shotStale = false;
}

// Copies the patch of the scene behind the panel's padding box, and its margin, into its canvas.
function paint(p) {
  const { el, canvas, ctx } = p;
  const box = el.getBoundingClientRect();
  const stage = source.getBoundingClientRect();
  const margin = marginOf(el);
  const w = Math.ceil((el.clientWidth + 2 * margin) / SCALE);
  const h = Math.ceil((el.clientHeight + 2 * margin) / SCALE);
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
    canvas.style.width = `${w * SCALE}px`;
    canvas.style.height = `${h * SCALE}px`;
  }
  canvas.style.left = canvas.style.top = `${-margin}px`;
  const x = (box.left + el.clientLeft - margin - stage.left) / SCALE;
  const y = (box.top + el.clientTop - margin - stage.top) / SCALE;
  ctx.clearRect(0, 0, w, h);
  ctx.drawImage(shot, x, y, w, h, 0, 0, w, h);
  const radius = blurRadius(blurOf(el) / SCALE);
  if (radius > 0) ctx.putImageData(imageDataRGBA(ctx.getImageData(0, 0, w, h), 0, 0, w, h, radius), 0, 0);
}

// The stack blur's radius for a Gaussian blur of that deviation (pixels of the copy): its kernel
// is a triangle whose variance is radius × (radius + 2) / 6.
function blurRadius(sigma) {
  return Math.round(Math.sqrt(1 + 6 * sigma * sigma) - 1);
}

// Each `.glass` element gets its copy as its first child: a canvas in a wrapper that clips it to
// the panel and lays the panel's own tint over it. The picture behind them is the renderer's
// canvas with the overlay over it.
export function installGlass(canvas, over) {
  source = canvas;
  overlay = over;
  const watch = new ResizeObserver((entries) => {
    for (const { target } of entries) {
      const p = panels.find((q) => q.el === target);
      if (!shown(p)) continue;
      if (shotStale) takeShot();
      paint(p);
    }
  });
  // The preset name is written as the element's whole text, which takes the copy out with it.
  const keep = new MutationObserver((records) => {
    for (const { target } of records) {
      const p = panels.find((q) => q.el === target);
      if (p.wrap.parentNode !== p.el) p.el.prepend(p.wrap);
    }
  });
  for (const el of document.querySelectorAll('.glass')) {
    const wrap = document.createElement('span');
    wrap.className = 'glass-copy';
    wrap.setAttribute('aria-hidden', 'true');
    const copy = document.createElement('canvas');
    wrap.append(copy);
    el.prepend(wrap);
    panels.push({ el, wrap, canvas: copy, ctx: copy.getContext('2d', { willReadFrequently: true }) });
    watch.observe(el);
    keep.observe(el, { childList: true });
  }
}

// Whether the panel's copy, margin included, reaches into the area (CSS pixels from the top left).
function overlaps(p, area) {
  const box = p.el.getBoundingClientRect();
  const margin = marginOf(p.el);
  return box.left - margin < area.x + area.w && box.right + margin > area.x
    && box.top - margin < area.y + area.h && box.bottom + margin > area.y;
}

// Called after a frame is rendered; area is the part of the picture it drew, or null for all of it.
export function copyBackdrops(area) {
  const behind = panels.filter((p) => shown(p) && (!area || overlaps(p, area)));
  if (behind.length === 0) {
    shotStale = true;
    return;
  }
  takeShot();
  for (const p of behind) paint(p);
}
