// Mipmaps made in script. The software GL the editor runs on takes 70 to 140 ms for the first
// generateMipmap of each texture (the faceplate then 15 ms for every later one, each time a live
// text changes), where averaging the levels here takes a few milliseconds: every opening of the
// editor had seven of those first ones on its way to the unit's first frame.
//
// Levels are kept top row first, as the canvas holds them, and go up flipped like level 0. Each
// pixel of a level is the mean of the 2 × 2 pixels of the level below it that it covers, in
// linear light for an sRGB texture; the block rows pair from the bottom, as GL's rows do, so an
// odd height leaves out the top row and an odd width the last column.
import { CanvasTexture, SRGBColorSpace } from 'three';

// sRGB to linear light, per 8-bit value; and back, over 4096 steps of linear light.
const TO_LINEAR = Float32Array.from({ length: 256 }, (_, i) => {
  const c = i / 255;
  return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
});
const STEPS = 4096;
const FROM_LINEAR = Uint8Array.from({ length: STEPS + 1 }, (_, i) => {
  const l = i / STEPS;
  return Math.round(255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055));
});

// The size of the level above one of that size.
const half = (n) => Math.max(1, n >> 1);

// Writes a rectangle (in the upper level's pixels) of `upper` from the level below it, of
// `width` × `height`, whose pixels `lower` holds ({ data, width, height } at (ox, oy) in it:
// the whole level, or a part of it that holds the blocks of the rectangle).
function average(lower, width, height, upper, srgb, [x0, y0, x1, y1], ox = 0, oy = 0) {
  const { data: src, width: stride } = lower;
  const { data: dst, width: uw } = upper;
  const rowOffset = height > 1 ? height % 2 : 0;
  const at = (row, col) => 4 * ((row - oy) * stride + col - ox);
  for (let y = y0; y < y1; y++) {
    const ra = height > 1 ? rowOffset + 2 * y : 0;
    const rb = height > 1 ? ra + 1 : 0;
    for (let x = x0; x < x1; x++) {
      const ca = width > 1 ? 2 * x : 0;
      const cb = width > 1 ? ca + 1 : 0;
      const p0 = at(ra, ca);
      const p1 = at(ra, cb);
      const p2 = at(rb, ca);
      const p3 = at(rb, cb);
      const o = 4 * (y * uw + x);
      for (let k = 0; k < 3; k++) {
        if (srgb) {
          const l = (TO_LINEAR[src[p0 + k]] + TO_LINEAR[src[p1 + k]] + TO_LINEAR[src[p2 + k]] + TO_LINEAR[src[p3 + k]]) / 4;
          dst[o + k] = FROM_LINEAR[Math.round(l * STEPS)];
        } else {
          dst[o + k] = (src[p0 + k] + src[p1 + k] + src[p2 + k] + src[p3 + k] + 2) >> 2;
        }
      }
      dst[o + 3] = (src[p0 + 3] + src[p1 + 3] + src[p2 + 3] + src[p3 + 3] + 2) >> 2;
    }
  }
}

// Every level above level 0 ({ data, width, height }), down to 1 × 1.
export function mipChain(level0, srgb) {
  const chain = [];
  let lower = level0;
  while (lower.width > 1 || lower.height > 1) {
    const width = half(lower.width);
    const height = half(lower.height);
    const upper = { data: new Uint8ClampedArray(4 * width * height), width, height };
    average(lower, lower.width, lower.height, upper, srgb, [0, 0, width, height]);
    chain.push(upper);
    lower = upper;
  }
  return chain;
}

// Brings the chain up to date after a rectangle of level 0 changed ({ x, y, w, h }, level-0
// pixels from the top left). `read(x, y, w, h)` gives level 0's pixels in a rectangle. Returns,
// for each level above 0, the rectangle made again, in that level's pixels from the top left.
export function updateChain(chain, level0Size, box, read, srgb) {
  const rects = [];
  let lower = null; // the level below, or null for level 0, read in part
  let { width: lw, height: lh } = level0Size;
  let x0 = box.x;
  let y0 = box.y;
  let x1 = box.x + box.w;
  let y1 = box.y + box.h;
  for (const upper of chain) {
    // The upper pixels whose blocks hold a changed pixel of the level below.
    const off = lh > 1 ? lh % 2 : 0;
    const ux0 = lw > 1 ? Math.floor(x0 / 2) : 0;
    const ux1 = lw > 1 ? Math.min(upper.width, Math.ceil(x1 / 2)) : 1;
    const uy0 = lh > 1 ? Math.max(0, Math.floor((y0 - off) / 2)) : 0;
    const uy1 = lh > 1 ? Math.min(upper.height, Math.ceil((y1 - off) / 2)) : 1;
    const rect = [ux0, uy0, ux1, uy1];
    if (lower === null) {
      // Level 0's pixels under those blocks.
      const bx = lw > 1 ? 2 * ux0 : 0;
      const by = lh > 1 ? off + 2 * uy0 : 0;
      average(read(bx, by, lw > 1 ? 2 * (ux1 - ux0) : 1, lh > 1 ? 2 * (uy1 - uy0) : 1), lw, lh, upper, srgb, rect, bx, by);
    } else {
      average(lower, lw, lh, upper, srgb, rect);
    }
    rects.push({ x: ux0, y: uy0, w: ux1 - ux0, h: uy1 - uy0 });
    lower = upper;
    [lw, lh] = [upper.width, upper.height];
    [x0, y0, x1, y1] = [ux0, uy0, ux1, uy1];
  }
  return rects;
}

// A canvas's texture whose mipmaps are made here.
export function canvasTexture(canvas, colorSpace) {
  const texture = new CanvasTexture(canvas);
  if (colorSpace) texture.colorSpace = colorSpace;
  remip(texture);
  return texture;
}

// Makes the texture's chain again from its canvas as it is now, and marks it for upload.
export function remip(texture) {
  const canvas = texture.image;
  const level0 = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
  const chain = mipChain(level0, texture.colorSpace === SRGBColorSpace);
  texture.mipmaps = [canvas, ...chain.map(({ data, width, height }) => new ImageData(data, width, height))];
  // The levels are given: nothing is generated, at this upload or at a later partial one.
  texture.generateMipmaps = false;
  texture.needsUpdate = true;
  return chain;
}
