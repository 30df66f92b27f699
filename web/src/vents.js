// Side vents: a bank of fins on each side of the chassis with the wordmark KAV left open as
// cut-out cells, a glowing backing plate and a circuit board behind it.
import {
  BoxGeometry, InstancedMesh, Matrix4, Mesh, MeshStandardMaterial, PlaneGeometry, PointLight,
} from 'three';
import { RoundedBoxGeometry } from 'three/addons/geometries/RoundedBoxGeometry.js';
import { CHASSIS_W } from './dims.js';
import { buildBoardTexture } from './textures.js';

export const LOGO_COLS = 17;
export const LOGO_ROWS = 7;
export const PITCH = 5.6;
export const PIX = 4.7;

// 5 x 7 bitmaps, row 0 at the top.
export const GLYPH = {
  K: ['X...X', 'X..X.', 'X.X..', 'XX...', 'X.X..', 'X..X.', 'X...X'],
  A: ['.XXX.', 'X...X', 'X...X', 'XXXXX', 'X...X', 'X...X', 'X...X'],
  V: ['X...X', 'X...X', 'X...X', 'X...X', 'X...X', '.X.X.', '..X..'],
};

// Lit cells of the wordmark as "row,col" keys, the letters in columns 0-4, 6-10 and 12-16.
export function logoPixels(word = 'KAV') {
  const cells = new Set();
  [...word].forEach((letter, i) => {
    GLYPH[letter].forEach((row, r) => {
      [...row].forEach((ch, c) => { if (ch === 'X') cells.add(`${r},${c + 6 * i}`); });
    });
  });
  return cells;
}

// Seen from outside, the right side's grid runs from front (+z) to back, so its columns are
// mirrored to keep the word reading left to right on both sides.
export function ventColumn(c, sign) {
  return sign > 0 ? LOGO_COLS - 1 - c : c;
}

export function buildVents(scene) {
  const fin = new MeshStandardMaterial({ color: 0x3a3d40, metalness: 0.82, roughness: 0.32 });
  const backing = new MeshStandardMaterial({
    color: 0x08140d, metalness: 0.1, roughness: 0.75, emissive: 0x20ea73, emissiveIntensity: 0.28,
  });
  const boardTex = buildBoardTexture();
  const board = new MeshStandardMaterial({
    color: 0xffffff, map: boardTex, emissiveMap: boardTex, emissive: 0x0f3a24, emissiveIntensity: 0.5, metalness: 0.2, roughness: 0.5,
  });
  const letters = logoPixels();
  const tileGeo = new BoxGeometry(1.6, PIX, PIX);
  const lights = [];

  for (const sign of [1, -1]) {
    const xSide = sign * CHASSIS_W / 2;
    const tiles = new InstancedMesh(tileGeo, fin, LOGO_COLS * LOGO_ROWS - letters.size);
    const m = new Matrix4();
    let n = 0;
    for (let r = 0; r < LOGO_ROWS; r++) {
      for (let c = 0; c < LOGO_COLS; c++) {
        if (letters.has(`${r},${c}`)) continue;
        const c2 = ventColumn(c, sign);
        m.makeTranslation(xSide, 19.6 - PITCH * r - PITCH / 2, -1.5 - 47.6 + PITCH * c2 + PITCH / 2);
        tiles.setMatrixAt(n++, m);
      }
    }
    tiles.castShadow = true;
    scene.add(tiles);

    const plate = new Mesh(new RoundedBoxGeometry(1.4, 46.2, 102.2, 2, 1), backing);
    plate.position.set(xSide - sign * 5, 0, -1.5);
    const glow = new PointLight(0x20ea73, 0.65, 60, 2);
    glow.position.set(xSide - sign * 9, 0, -1.5);
    const pcb = new Mesh(new PlaneGeometry(89.2, 33.2), board);
    pcb.rotation.y = sign * Math.PI / 2;
    pcb.position.set(xSide - sign * 20, 0, -1.5);
    scene.add(plate, glow, pcb);
    lights.push(glow);
  }
  return lights;
}
