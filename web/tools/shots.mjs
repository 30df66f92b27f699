// Screenshots for looking at the page as a person would: the splash mid-spin and settled, the
// establishing shot at the reveal, and the hero framing after SKIP INTRO, at the editor's
// opening size of 640 x 880.
//
//   xvfb-run -a node tools/shots.mjs [OUTDIR]     (default /tmp/brv720-shots)
import { mkdir } from 'node:fs/promises';
import path from 'node:path';
import { builtWebDir, launchChromium, openPanel, serve, waitForReveal } from '../test-support/harness.mjs';

const outDir = path.resolve(process.argv[2] ?? '/tmp/brv720-shots');
await mkdir(outDir, { recursive: true });
const web = await builtWebDir();
const server = await serve(web.dir);
const browser = await launchChromium();
const shot = (page, name, opts = {}) => page.screenshot({ path: path.join(outDir, `${name}.png`), ...opts });

try {
  const { page } = await openPanel(browser, server.url);
  const sinceBoot = () => page.evaluate(() => performance.now());
  await page.waitForFunction(() => performance.now() > 700);
  await shot(page, 'splash-spin');
  await page.waitForFunction(() => performance.now() > 2400);
  await shot(page, 'splash-settled');
  await waitForReveal(page);
  await shot(page, 'establishing');
  console.log(`revealed at ${(await sinceBoot()).toFixed(0)} ms after navigation`);

  await page.click('#introSkip');
  await page.waitForFunction(() => __BRV720__.tour().heroShotActive, null, { timeout: 120000 });
  await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
  await shot(page, 'hero');
  await shot(page, 'hero-top-detail', { clip: { x: 120, y: 140, width: 400, height: 300 } });

  const fps = await page.evaluate(() => new Promise((resolve) => {
    let frames = 0;
    const t0 = performance.now();
    const tick = () => (performance.now() - t0 < 3000 ? (frames++, requestAnimationFrame(tick)) : resolve(frames / 3));
    requestAnimationFrame(tick);
  }));
  console.log(`hero framing: ${fps.toFixed(1)} frames per second`);
  console.log(`shots in ${outDir}`);
} finally {
  await browser.close();
  await server.close();
  await web.cleanup();
}
