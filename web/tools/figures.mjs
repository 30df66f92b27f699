// Prints how fast the panel starts and runs at the editor's opening size: the time from navigation
// to the end of module evaluation, frames per second in the hero framing at rest (the demo beat
// moves the needle) and while the badge keeps scrolling, and the time of one faceplate and one
// badge redraw. Headed Chromium (the harness starts Xvfb when there is no display); under a
// software renderer expect low figures.
//
//   node tools/figures.mjs
import { builtWebDir, launchChromium, openPanel, serve, skipToHero, waitForReveal } from '../test-support/harness.mjs';

const SECONDS = 5;

const web = await builtWebDir();
const server = await serve(web.dir);
const browser = await launchChromium();

// Frames per second over SECONDS. With `scroll`, the next-preset button is pressed once a second,
// about as long as the badge takes to settle, so it is always moving; each press also redraws
// the faceplate once (the preset moves the knobs and their printed values). With `redrawFace`,
// every frame redraws the faceplate and uploads it.
function measureFps(page, { scroll = false, redrawFace = false } = {}) {
  return page.evaluate(({ seconds, scroll, redrawFace }) => new Promise((resolve) => {
    const next = document.getElementById('presetNext');
    const timer = scroll ? setInterval(() => next.click(), 1000) : null;
    if (scroll) next.click();
    let frames = 0;
    const t0 = performance.now();
    const tick = () => {
      if (performance.now() - t0 < seconds * 1000) {
        frames++;
        if (redrawFace) __BRV720__.redrawFace();
        requestAnimationFrame(tick);
        return;
      }
      clearInterval(timer);
      resolve(frames / seconds);
    };
    requestAnimationFrame(tick);
  }), { seconds: SECONDS, scroll, redrawFace });
}

try {
  const { page } = await openPanel(browser, server.url);
  await waitForReveal(page);
  // The boot mark is set once the module has built everything and starts waiting for the reveal.
  const evaluated = await page.evaluate(() => performance.getEntriesByName('brv720:boot')[0].startTime);
  console.log(`navigation to the end of module evaluation: ${evaluated.toFixed(0)} ms`);
  await skipToHero(page);
  const gl = await page.evaluate(() => {
    const ctx = document.querySelector('#stage canvas').getContext('webgl2');
    const info = ctx.getExtension('WEBGL_debug_renderer_info');
    return info ? ctx.getParameter(info.UNMASKED_RENDERER_WEBGL) : ctx.getParameter(ctx.RENDERER);
  });
  console.log(`renderer: ${gl}`);
  const rest = await measureFps(page);
  console.log(`hero framing, needle moving, badge at rest: ${rest.toFixed(1)} frames per second`);
  console.log(`hero framing, needle moving, badge scrolling: ${(await measureFps(page, { scroll: true })).toFixed(1)} frames per second`);

  const redrawing = await measureFps(page, { redrawFace: true });
  console.log(`one faceplate redraw with its upload, as the longer frame time when every frame carries one: ${(1000 / redrawing - 1000 / rest).toFixed(0)} ms (${redrawing.toFixed(1)} frames per second)`);

  // The faceplate alone, through the same call as in the frame loop. An accelerated canvas only
  // records the calls and draws them when the texture is uploaded; reading one pixel back makes
  // it draw at once. Measured after the frame rates, since read-backs may make the browser stop
  // accelerating the canvas. The canvas is found through the scene, as the faceplate's map.
  const face = await page.evaluate(() => {
    let canvas = null;
    __BRV720__.CONTROLS[0].group.parent.traverse((o) => {
      for (const m of [o.material].flat()) if (m?.map?.image?.width === 1200) canvas = m.map.image;
    });
    const ctx = canvas.getContext('2d');
    const n = 10;
    const time = (flush) => {
      const t0 = performance.now();
      for (let i = 0; i < n; i++) {
        __BRV720__.redrawFace();
        if (flush) ctx.getImageData(0, 0, 1, 1);
      }
      return (performance.now() - t0) / n;
    };
    time(true); // warm up
    return { calls: time(false), drawn: time(true) };
  });
  console.log(`one faceplate redraw: ${face.drawn.toFixed(1)} ms drawn (${face.calls.toFixed(2)} ms of canvas calls), upload not included`);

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
