// Screenshots for looking at the page as a person would: the splash mid-spin and settled, the
// establishing shot at the reveal, the hero framing after SKIP INTRO, the preset browser, and
// close-ups of the badge and the VU meter, at the editor's opening size of 640 x 880 (the
// close-ups at two device pixels per CSS pixel); then the curve view, with a made-up curve and
// spectrum from the fake bridge, at 640 x 880 and at the smallest size, 520 x 680.
//
//   xvfb-run -a node tools/shots.mjs [OUTDIR]     (default /tmp/brv720-shots)
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import {
  builtWebDir, launchChromium, openPanel, screenPoint, serve, skipToHero, waitForReveal,
} from '../test-support/harness.mjs';

const outDir = path.resolve(process.argv[2] ?? '/tmp/brv720-shots');
await mkdir(outDir, { recursive: true });
const web = await builtWebDir();
const server = await serve(web.dir);
const browser = await launchChromium();
const shot = (page, name, opts = {}) => page.screenshot({ path: path.join(outDir, `${name}.png`), ...opts });

// A screen rectangle around a panel point, half-sizes in mm.
async function around(page, x, y, halfW, halfH) {
  const a = await screenPoint(page, x - halfW, y + halfH, 2);
  const b = await screenPoint(page, x + halfW, y - halfH, 2);
  return { x: a.x, y: a.y, width: b.x - a.x, height: b.y - a.y };
}

const nextFrames = (page) => page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));

try {
  const first = await openPanel(browser, server.url);
  const { page } = first;
  const sinceBoot = () => page.evaluate(() => performance.now());
  await page.waitForFunction(() => performance.now() > 700);
  await shot(page, 'splash-spin');
  await page.waitForFunction(() => performance.now() > 2400);
  await shot(page, 'splash-settled');
  await waitForReveal(page);
  await shot(page, 'establishing');
  console.log(`revealed at ${(await sinceBoot()).toFixed(0)} ms after navigation`);

  await skipToHero(page);
  await nextFrames(page);
  await shot(page, 'hero');
  await shot(page, 'hero-top-detail', { clip: { x: 120, y: 140, width: 400, height: 300 } });

  await page.click('#presetBrowse');
  await shot(page, 'browser-all');
  await page.click('#browserTabs >> text=DRUMS');
  await page.click('#browserList >> text=Snare Crack');
  await shot(page, 'browser-drums');
  await first.close();

  // Close-ups, sharper at two device pixels per CSS pixel.
  const close = await openPanel(browser, server.url, { deviceScaleFactor: 2 });
  await waitForReveal(close.page);
  await skipToHero(close.page);
  await close.page.click('#presetNext');
  await close.page.waitForFunction(() => Math.abs(__BRV720__.presets().badgeDisplayIdx - 1) < 0.4);
  await shot(close.page, 'badge-scrolling', { clip: await around(close.page, 38.1, 74, 30, 12) });
  await close.page.waitForFunction(() => Math.abs(__BRV720__.presets().badgeDisplayIdx - 1) < 0.0008);
  await nextFrames(close.page);
  await shot(close.page, 'badge', { clip: await around(close.page, 38.1, 74, 30, 12) });
  await shot(close.page, 'vu-meter', { clip: await around(close.page, 13, 116, 14, 14) });
  await close.close();

  // Three bands and the high-pass as the processor might send them, over a pink-ish programme.
  const series = (n, level) => Array.from({ length: n }, (_, i) => level(20 * 1000 ** (i / (n - 1))));
  const bell = (f, f0, gain, octaves) => gain * Math.exp(-(Math.log2(f / f0) ** 2) / (2 * octaves ** 2));
  const curve = series(256, (f) => bell(f, 120, 4, 1.1) + bell(f, 1500, -5, 0.6) + bell(f, 8000, 3, 1.4) - 12 * Math.max(0, Math.log2(60 / f)));
  const spectrum = series(200, (f) => -30 - 1.5 * Math.log2(f / 100) ** 2 + 3 * Math.sin(f / 37) - (f < 40 ? 40 : 0));
  const params = [['hpf', 60], ['lf_gain', 4], ['mid_gain', -5], ['hf_gain', 3]].map(([id, value]) => ({ id, value }));
  for (const [width, height] of [[640, 880], [520, 680]]) {
    const view = await openPanel(browser, server.url, {
      viewport: { width, height }, bridge: { initialisationData: { brv720: [{ params, tourSeen: true, curveOpen: true }] } },
    });
    await waitForReveal(view.page);
    await view.page.evaluate(([c, s]) => {
      __test.deliver('meter', { in: 0.3, out: 0.3 });
      __test.deliver('curve', { from: 20, to: 20000, db: c, eqIn: true });
      __test.deliver('spectrum', { from: 20, to: 20000, db: s });
    }, [curve, spectrum]);
    await view.page.waitForFunction(() => __BRV720__.asleep());
    await shot(view.page, `curve-${width}`);
    await view.close();
  }
  console.log(`shots in ${outDir}`);
} finally {
  await browser.close();
  await server.close();
  await web.cleanup();
}
