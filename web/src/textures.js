// Procedural textures: the chassis paint grain, the switch knurl and the vent circuit board.
import { DataTexture, LinearFilter, LinearMipmapLinearFilter, RepeatWrapping, SRGBColorSpace } from 'three';
import { canvasTexture, mipChain } from './mipmaps.js';

// Grey levels of a seamless grain tile: noise, blurred twice with a 3x3 box whose neighbourhood
// wraps around the edges, then contrast-stretched.
export function paintGrainLevels(size, random = Math.random) {
  let field = Float32Array.from({ length: size * size }, () => random());
  for (let pass = 0; pass < 2; pass++) {
    const next = new Float32Array(size * size);
    for (let y = 0; y < size; y++) {
      for (let x = 0; x < size; x++) {
        let sum = 0;
        for (let dy = -1; dy <= 1; dy++) {
          for (let dx = -1; dx <= 1; dx++) {
            sum += field[((y + dy + size) % size) * size + (x + dx + size) % size];
          }
        }
        next[y * size + x] = sum / 9;
      }
    }
    field = next;
  }
  return Uint8Array.from(field, (v) => Math.round(Math.min(1, Math.max(0, (v - 0.5) * 2.1 + 0.5)) * 255));
}

export function buildPaintGrain(size = 96) {
  const levels = paintGrainLevels(size);
  const rgba = new Uint8Array(size * size * 4);
  levels.forEach((g, i) => rgba.set([g, g, g, 255], i * 4));
  const tex = new DataTexture(rgba, size, size);
  tex.wrapS = tex.wrapT = RepeatWrapping;
  // Data textures default to nearest filtering without mipmaps, which turns a fine grain
  // repeated many times across a face into shimmering noise.
  tex.magFilter = LinearFilter;
  tex.minFilter = LinearMipmapLinearFilter;
  const level0 = { data: rgba, width: size, height: size };
  tex.mipmaps = [level0, ...mipChain(level0, false)];
  tex.needsUpdate = true;
  return tex;
}

export function buildKnurlTexture(ridges = 44, width = 512) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = 32;
  const ctx = canvas.getContext('2d');
  for (let x = 0; x < width; x++) {
    const g = Math.round(55 + 120 * (0.5 + 0.5 * Math.sin(2 * Math.PI * ridges * x / width)));
    ctx.fillStyle = `rgb(${g},${g},${g})`;
    ctx.fillRect(x, 0, 1, 32);
  }
  const tex = canvasTexture(canvas);
  tex.wrapS = tex.wrapT = RepeatWrapping;
  return tex;
}

const CHIPS = [[70, 60, 64, 36], [210, 120, 80, 44], [360, 50, 56, 56], [120, 190, 60, 34], [430, 160, 70, 40], [280, 220, 50, 50]];

export function buildBoardTexture() {
  const canvas = document.createElement('canvas');
  canvas.width = 640;
  canvas.height = 320;
  const ctx = canvas.getContext('2d');
  ctx.fillStyle = '#0b0c0d';
  ctx.fillRect(0, 0, 640, 320);

  ctx.strokeStyle = 'rgba(120,130,128,0.22)';
  ctx.lineWidth = 1;
  for (let i = 0; i < 46; i++) {
    const x0 = Math.random() * 640;
    const y0 = Math.random() * 320;
    ctx.beginPath();
    ctx.moveTo(x0, y0);
    ctx.lineTo(x0 + (Math.random() - 0.5) * 70, y0);
    ctx.lineTo(x0 + (Math.random() - 0.5) * 70, y0 + (Math.random() - 0.5) * 50);
    ctx.stroke();
  }

  ctx.strokeStyle = 'rgba(200,205,208,0.55)';
  for (const [x, y, w, h] of CHIPS) {
    ctx.fillStyle = '#15171a';
    ctx.fillRect(x, y, w, h);
    ctx.beginPath();
    for (let i = 4; i < w - 2; i += 6) {
      ctx.moveTo(x + i, y);
      ctx.lineTo(x + i, y - 3);
      ctx.moveTo(x + i, y + h);
      ctx.lineTo(x + i, y + h + 3);
    }
    ctx.stroke();
  }

  ctx.fillStyle = 'rgba(210,180,90,0.7)';
  for (let i = 0; i < 34; i++) ctx.fillRect(Math.random() * 640, Math.random() * 320, 6, 2.4);

  ctx.fillStyle = '#c9a24c';
  for (let i = 0; i < 22; i++) ctx.fillRect(18 + 14 * i, 300, 8, 16);

  ctx.fillStyle = 'rgba(230,235,232,0.55)';
  ctx.font = '500 14px "IBM Plex Mono", monospace';
  ctx.fillText('KAV · BRV 720 REV A', 22, 26);

  return canvasTexture(canvas, SRGBColorSpace);
}
