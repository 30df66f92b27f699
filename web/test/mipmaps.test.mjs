// Mipmaps made in script: each level the mean of the 2 × 2 blocks below it (in linear light for
// sRGB), with GL's sizes; and a chain brought up to date after a change to a part of level 0 is
// the chain made anew from the changed level.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mipChain, updateChain } from '../src/mipmaps.js';

function image(width, height, seed) {
  let s = seed;
  const data = Uint8ClampedArray.from({ length: 4 * width * height }, () => {
    s = (s * 1103515245 + 12345) % 2147483648;
    return s >> 23;
  });
  return { data, width, height };
}

const toLinear = (v) => { const c = v / 255; return c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4; };
const toSrgb = (l) => 255 * (l <= 0.0031308 ? 12.92 * l : 1.055 * l ** (1 / 2.4) - 0.055);

test('each level halves the sizes down to 1 × 1 and averages its blocks, in linear light for sRGB', () => {
  const chain = mipChain(image(75, 5, 1), true);
  assert.deepEqual(chain.map((l) => [l.width, l.height]), [[37, 2], [18, 1], [9, 1], [4, 1], [2, 1], [1, 1]]);
  // Level 1, pixel (3, 1): the rows pair from the bottom (an odd height leaves out the top row).
  const level0 = image(75, 5, 1);
  const px = (x, y, k) => level0.data[4 * (y * 75 + x) + k];
  for (const [srgb, k] of [[true, 0], [true, 2], [false, 1]]) {
    const l1 = srgb ? mipChain(level0, true)[0] : mipChain(level0, false)[0];
    const block = [px(6, 3, k), px(7, 3, k), px(6, 4, k), px(7, 4, k)];
    const expected = srgb ? toSrgb(block.map(toLinear).reduce((a, b) => a + b) / 4) : block.reduce((a, b) => a + b) / 4;
    assert.ok(Math.abs(l1.data[4 * (1 * 37 + 3) + k] - expected) <= 1, `${srgb} ${k}: ${l1.data[4 * (1 * 37 + 3) + k]} against ${expected}`);
  }
  // Alpha is averaged as it is.
  const l1 = mipChain(level0, true)[0];
  const alpha = (px(6, 3, 3) + px(7, 3, 3) + px(6, 4, 3) + px(7, 4, 3)) / 4;
  assert.ok(Math.abs(l1.data[4 * (1 * 37 + 3) + 3] - alpha) <= 0.5);
});

test('a chain brought up to date after a change is the chain made from the changed level', () => {
  for (const [width, height, box] of [
    [1200, 2100, { x: 301, y: 1013, w: 57, h: 19 }], // the faceplate and a live text
    [75, 37, { x: 0, y: 0, w: 3, h: 1 }], // the top row, left out at odd heights
    [75, 37, { x: 70, y: 30, w: 5, h: 7 }], // the last columns and rows
    [300, 300, { x: 96, y: 250, w: 108, h: 28 }],
  ]) {
    for (const srgb of [true, false]) {
      const level0 = image(width, height, width + box.x);
      const chain = mipChain(level0, srgb);
      const changed = image(box.w, box.h, 7);
      for (let y = 0; y < box.h; y++) level0.data.set(changed.data.subarray(4 * y * box.w, 4 * (y + 1) * box.w), 4 * ((box.y + y) * width + box.x));
      const read = (x, y, w, h) => {
        const data = new Uint8ClampedArray(4 * w * h);
        for (let r = 0; r < h; r++) data.set(level0.data.subarray(4 * ((y + r) * width + x), 4 * ((y + r) * width + x + w)), 4 * r * w);
        return { data, width: w, height: h };
      };
      const rects = updateChain(chain, level0, box, read, srgb);
      const fresh = mipChain(level0, srgb);
      chain.forEach((level, i) => assert.deepEqual(level.data, fresh[i].data, `${width}×${height} ${JSON.stringify(box)} level ${i + 1}`));
      assert.equal(rects.length, chain.length);
      assert.ok(rects.every((r, i) => r.x >= 0 && r.y >= 0 && r.x + r.w <= chain[i].width && r.y + r.h <= chain[i].height));
    }
  }
});
