// The frosted glass under the HUD panels, in Chromium with the fake bridge: each panel shows a
// copy of the scene behind it, in place, and getting that copy renders no frame of its own.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedPanel } from '../test-support/harness.mjs';

let page;

sharedPanel({}, async (s) => {
  page = s.page;
  await page.evaluate(() => __test.deliver('meter', { in: 0, out: 0 }));
  await page.waitForFunction(() => __BRV720__.asleep());
});

const frames = () => page.evaluate(() => __BRV720__.redraws().frame);
const settle = () => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

// The brightness of the screen and of a panel's copy, cell by cell over an area (by default the
// band where the unit stands, below the preset bar and above the readout), and their correlation:
// about 0.99998 for the browser overlay's copy in place, 0.92 for one three of its pixels (12 CSS
// px) out of place.
async function copyMatchesScreen(screenPng, panel = '#browserOverlay', area = null) {
  const { screen, copy } = await page.evaluate(async ([png, selector, within]) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const shot = new OffscreenCanvas(img.width, img.height).getContext('2d');
    shot.drawImage(img, 0, 0);
    const canvas = document.querySelector(`${selector} .glass-copy canvas`);
    const box = canvas.getBoundingClientRect();
    const perPixel = box.width / canvas.width;
    const copyData = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height);
    const luma = (d, i) => 0.2126 * d[i] + 0.7152 * d[i + 1] + 0.0722 * d[i + 2];
    const CELL = 32;
    const out = { screen: [], copy: [] };
    const { left, top, right, bottom } = within ?? { left: 0, top: 80, right: innerWidth, bottom: innerHeight - 110 };
    for (let y = top; y + CELL <= bottom; y += CELL) {
      for (let x = left; x + CELL <= right; x += CELL) {
        const s = shot.getImageData(x, y, CELL, CELL).data;
        let sum = 0;
        for (let i = 0; i < s.length; i += 4) sum += luma(s, i);
        out.screen.push(sum / (s.length / 4));
        // The copy's pixels whose centres fall in the cell.
        let csum = 0;
        let n = 0;
        for (let cy = 0; cy < canvas.height; cy++) {
          const py = box.top + (cy + 0.5) * perPixel;
          if (py < y || py >= y + CELL) continue;
          for (let cx = 0; cx < canvas.width; cx++) {
            const px = box.left + (cx + 0.5) * perPixel;
            if (px < x || px >= x + CELL) continue;
            csum += luma(copyData.data, 4 * (cy * canvas.width + cx));
            n += 1;
          }
        }
        out.copy.push(csum / n);
      }
    }
    return out;
  }, [screenPng.toString('base64'), panel, area]);
  const mean = (a) => a.reduce((s, v) => s + v, 0) / a.length;
  const ms = mean(screen);
  const mc = mean(copy);
  let sc = 0;
  let ss = 0;
  let cc = 0;
  for (let i = 0; i < screen.length; i++) {
    sc += (screen[i] - ms) * (copy[i] - mc);
    ss += (screen[i] - ms) ** 2;
    cc += (copy[i] - mc) ** 2;
  }
  return sc / Math.sqrt(ss * cc);
}

test('every glass panel shown holds a copy that covers it, and the page draws no filter on it, nor a backdrop-filter', async () => {
  const panels = await page.evaluate(() => [...document.querySelectorAll('.glass')]
    .filter((el) => el.getClientRects().length > 0)
    .map((el) => {
      const canvas = el.querySelector(':scope > .glass-copy > canvas');
      const box = el.getBoundingClientRect();
      const copy = canvas?.getBoundingClientRect();
      const pixels = canvas ? canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data : [];
      let opaque = 0;
      for (let i = 3; i < pixels.length; i += 4) if (pixels[i] === 255) opaque += 1;
      return {
        id: el.id || el.className,
        filter: canvas && getComputedStyle(canvas).filter,
        covers: !!copy && copy.left <= box.left && copy.top <= box.top && copy.right >= box.right && copy.bottom >= box.bottom,
        opaque: pixels.length > 0 && opaque === pixels.length / 4,
        backdrop: getComputedStyle(el).backdropFilter,
      };
    }));
  // The preset bar's six buttons and name, at least.
  assert.ok(panels.length >= 6, JSON.stringify(panels));
  for (const p of panels) {
    // The copy's pixels are blurred once: a CSS filter would blur it again at each repaint.
    assert.equal(p.filter, 'none', p.id);
    assert.equal(p.covers, true, p.id);
    assert.equal(p.opaque, true, `${p.id}: the copy has not been drawn`);
    assert.equal(p.backdrop, 'none', p.id);
  }
});

test('the preset browser shows the scene behind it in place, and opening it renders no frame', async () => {
  const screen = await page.screenshot();
  const from = await frames();
  await page.click('#presetBrowse');
  await settle();
  assert.equal(await frames(), from);
  assert.ok(await copyMatchesScreen(screen) > 0.99);
  // Blurred: the copy's fine detail (the mean step between neighbouring pixels, away from its
  // edges) against the scene's, copied to the same place at the same scale without a blur: about
  // 0.43 of it.
  const detail = await page.evaluate(() => {
    const copy = document.querySelector('#browserOverlay .glass-copy canvas');
    const stage = document.querySelector('#stage canvas');
    const { width: w, height: h } = copy;
    const perPixel = copy.getBoundingClientRect().width / w;
    const offset = -parseFloat(copy.style.left) / perPixel;
    const scene = new OffscreenCanvas(w, h).getContext('2d');
    scene.imageSmoothingQuality = 'high';
    scene.drawImage(stage, 0, 0, stage.width, stage.height, offset, offset, stage.clientWidth / perPixel, stage.clientHeight / perPixel);
    const step = (ctx) => {
      const d = ctx.getImageData(0, 0, w, h).data;
      let sum = 0;
      let n = 0;
      for (let y = 10; y < h - 10; y++) {
        for (let x = 10; x < w - 11; x++) {
          sum += Math.abs(d[4 * (y * w + x) + 1] - d[4 * (y * w + x + 1) + 1]);
          n += 1;
        }
      }
      return sum / n;
    };
    return { copy: step(copy.getContext('2d')), scene: step(scene) };
  });
  assert.ok(detail.copy < 0.6 * detail.scene, JSON.stringify(detail));
  // A new size renders the scene anew, and the copy follows it.
  await page.setViewportSize({ width: 800, height: 700 });
  await page.waitForFunction((n) => __BRV720__.redraws().frame > n, from);
  await page.waitForFunction(() => __BRV720__.asleep());
  await page.click('#browserClose');
  await settle();
  const resized = await page.screenshot();
  await page.click('#presetBrowse');
  await settle();
  assert.ok(await copyMatchesScreen(resized) > 0.99);
  await page.click('#browserClose');
});

test('the preset name keeps its glass when its text is written anew', async () => {
  await page.click('#presetNext');
  await page.waitForFunction(() => document.getElementById('presetName').textContent !== 'INIT');
  assert.equal(await page.locator('#presetName > .glass-copy > canvas').count(), 1);
});

test('the curve view shows the scene behind it once the unit is fitted above it, and nothing of the picture before', async () => {
  const before = await page.screenshot();
  await page.click('#curveToggle');
  await page.waitForFunction(() => __BRV720__.asleep());
  await settle();
  const area = await page.locator('#curveView').evaluate((el) => {
    const r = el.getBoundingClientRect();
    return { left: Math.ceil(r.left), top: Math.ceil(r.top), right: Math.floor(r.right), bottom: Math.floor(r.bottom) };
  });
  // What is behind it: the view made see-through for a moment, which changes no layout.
  await page.locator('#curveView').evaluate((el) => { el.style.opacity = '0'; });
  await settle();
  const behind = await page.screenshot();
  await page.locator('#curveView').evaluate((el) => { el.style.opacity = ''; });
  const now = await copyMatchesScreen(behind, '#curveView', area);
  const then = await copyMatchesScreen(before, '#curveView', area);
  assert.ok(now > 0.99 && then < 0.9, `the copy against the scene behind it ${now}, against the one before the fit ${then}`);
  await page.click('#curveToggle');
});
