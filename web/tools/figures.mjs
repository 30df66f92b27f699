// Prints how fast the panel runs in the hero framing at the editor's opening size: frames per
// second at rest (the demo beat moves the needle) and while the badge keeps scrolling, and the
// time of one badge redraw. Headed Chromium; under a software renderer expect low figures.
//
//   xvfb-run -a node tools/figures.mjs
import { builtWebDir, launchChromium, openPanel, serve, skipToHero, waitForReveal } from '../test-support/harness.mjs';

const SECONDS = 5;

const web = await builtWebDir();
const server = await serve(web.dir);
const browser = await launchChromium();

// Frames per second over SECONDS; with `scroll`, the next-preset button is pressed once a
// second, about as long as the badge takes to settle, so it is always moving. Each press also
// redraws the faceplate once (the preset moves the knobs and their printed values).
function measureFps(page, scroll) {
  return page.evaluate(({ seconds, scroll }) => new Promise((resolve) => {
    const next = document.getElementById('presetNext');
    const timer = scroll ? setInterval(() => next.click(), 1000) : null;
    if (scroll) next.click();
    let frames = 0;
    const t0 = performance.now();
    const tick = () => {
      if (performance.now() - t0 < seconds * 1000) {
        frames++;
        requestAnimationFrame(tick);
        return;
      }
      clearInterval(timer);
      resolve(frames / seconds);
    };
    requestAnimationFrame(tick);
  }), { seconds: SECONDS, scroll });
}

try {
  const { page } = await openPanel(browser, server.url);
  await waitForReveal(page);
  await skipToHero(page);
  const gl = await page.evaluate(() => {
    const ctx = document.querySelector('#stage canvas').getContext('webgl2');
    const info = ctx.getExtension('WEBGL_debug_renderer_info');
    return info ? ctx.getParameter(info.UNMASKED_RENDERER_WEBGL) : ctx.getParameter(ctx.RENDERER);
  });
  console.log(`renderer: ${gl}`);
  console.log(`needle moving, badge at rest: ${(await measureFps(page, false)).toFixed(1)} frames per second`);
  console.log(`needle moving, badge scrolling: ${(await measureFps(page, true)).toFixed(1)} frames per second`);

  const redraw = await page.evaluate(() => {
    const n = 300;
    for (let i = 0; i < 20; i++) __BRV720__.drawBadgeFace(i + 0.37); // warm up the font cache
    const t0 = performance.now();
    for (let i = 0; i < n; i++) __BRV720__.drawBadgeFace(i * 0.173);
    return (performance.now() - t0) / n;
  });
  console.log(`one badge redraw (canvas only, upload not included): ${(redraw * 1000).toFixed(0)} µs`);
} finally {
  await browser.close();
  await server.close();
  await web.cleanup();
}
