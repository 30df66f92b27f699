import { test } from 'node:test';
import assert from 'node:assert/strict';
import { GLYPH, LOGO_COLS, LOGO_ROWS, logoPixels, ventColumn } from '../src/vents.js';

// The wordmark as a viewer standing outside one side reads it: columns ordered from the viewer's
// left to right. Facing the right side (looking along -x) the viewer's right is -z; facing the
// left side it is +z. A cell's z grows with its placed column.
function readFromOutside(sign) {
  const lit = logoPixels();
  const placed = [];
  for (let c = 0; c < LOGO_COLS; c++) placed[ventColumn(c, sign)] = c;
  const leftToRight = sign > 0 ? placed.slice().reverse() : placed;
  return Array.from({ length: LOGO_ROWS }, (_, r) => leftToRight.map((c) => (lit.has(`${r},${c}`) ? 'X' : '.')).join(''));
}

test('the vent wordmark reads KAV left to right from outside either side', () => {
  const expected = GLYPH.K.map((row, r) => `${row}.${GLYPH.A[r]}.${GLYPH.V[r]}`);
  assert.deepEqual(readFromOutside(1), expected);
  assert.deepEqual(readFromOutside(-1), expected);
});
