// Frames on demand, counted in Chromium with the fake bridge: none while nothing changes after
// the tour, some while a knob is dragged and while live levels move the needle, and none again
// once everything has come to rest. A drag's frames draw only the knob and its value over the
// kept picture, and the needle's only the gauge's inset; both must look as a whole frame would.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { screenPoint, sharedPanel } from '../test-support/harness.mjs';

let page;

sharedPanel({ hero: false }, (s) => { page = s.page; });

const frames = () => page.evaluate(() => __BRV720__.redraws().frame);
const asleep = () => page.waitForFunction(() => __BRV720__.asleep());

test('after the tour, with silent input, no frame is drawn for 5 s', async () => {
  await page.waitForFunction(() => __BRV720__.tour().heroShotActive, null, { timeout: 60000 });
  await page.evaluate(() => __test.deliver('meter', { in: 0, out: 0 }));
  await asleep();
  const from = await frames();
  await page.waitForTimeout(5000);
  assert.equal(await frames(), from);
  assert.equal(await page.evaluate(() => __BRV720__.asleep()), true);
});

// Drags the knob at panel (x, y) up by `steps` detents of 15 px, each move once a frame has
// drawn the one before.
async function dragUp(x, y, steps) {
  const at = await screenPoint(page, x, y, 8);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  for (let step = 1; step <= steps; step++) {
    const before = await frames();
    await page.mouse.move(at.x, at.y - 15 * step);
    await page.waitForFunction((n) => __BRV720__.redraws().frame > n, before);
  }
  await page.mouse.up();
}

test('a drag on DRIVE draws frames while it turns, and none once released', async () => {
  const from = await frames();
  await dragUp(13, 53, 4);
  assert.equal(await page.evaluate(() => __BRV720__.CONTROLS.find((c) => c.id === 'drive').p), (4 + 18) / 36);
  assert.ok(await frames() >= from + 4);
  await asleep();
  const rest = await frames();
  await page.waitForTimeout(1000);
  assert.equal(await frames(), rest);
});

// How many pixels of two screenshots differ by more than a few levels in any channel.
function differingPixels(a, b) {
  return page.evaluate(async ([pa, pb]) => {
    const decode = async (png) => {
      const img = new Image();
      img.src = `data:image/png;base64,${png}`;
      await img.decode();
      const ctx = new OffscreenCanvas(img.width, img.height).getContext('2d');
      ctx.drawImage(img, 0, 0);
      return ctx.getImageData(0, 0, img.width, img.height).data;
    };
    const [da, db] = [await decode(pa), await decode(pb)];
    let n = 0;
    for (let i = 0; i < da.length; i += 4) {
      if (Math.max(Math.abs(da[i] - db[i]), Math.abs(da[i + 1] - db[i + 1]), Math.abs(da[i + 2] - db[i + 2])) > 4) n += 1;
    }
    return n;
  }, [a.toString('base64'), b.toString('base64')]);
}

// A screenshot of a freshly drawn whole frame: a resize to the same size has the renderer clear
// its buffer and the page draw everything again (and take the gauge's inset away).
async function wholeFrameShot() {
  const from = await frames();
  await page.evaluate(() => window.dispatchEvent(new Event('resize')));
  await page.waitForFunction((n) => __BRV720__.redraws().frame > n, from);
  await asleep();
  return page.screenshot();
}

test('after drags on three knobs, the picture is the one a whole frame draws', async () => {
  for (const [x, y] of [[13, 53], [38.1, 30], [63.5, 53]]) await dragUp(x, y, 5);
  await page.mouse.move(1, 1);
  await asleep();
  await page.waitForTimeout(500); // the readout's fade
  const kept = await page.screenshot();
  assert.equal(await differingPixels(kept, await wholeFrameShot()), 0);
});

const counts = () => page.evaluate(() => __BRV720__.redraws());

test('live levels move the needle in the gauge\'s inset alone; the stage draws only for the glow', async () => {
  // Display frames the page asks for while the needle swings: it waits for the needle's own next
  // frame instead, so the web view does not render (and collect) at the display's rate for nothing.
  await page.evaluate(() => {
    window.displayFramesAsked = 0;
    window.askForDisplayFrame = window.requestAnimationFrame;
    window.requestAnimationFrame = (fn) => { window.displayFramesAsked += 1; return window.askForDisplayFrame(fn); };
  });
  const from = await counts();
  for (const level of [0.9, 0.3, 0.7]) {
    await page.evaluate((l) => __test.deliver('meter', { in: l, out: l }), level);
    await page.waitForTimeout(150);
  }
  await page.waitForFunction((n) => __BRV720__.redraws().gauge > n + 2, from.gauge);
  // The needle has swung without a frame of the stage: the glow waits for its window's end.
  assert.equal((await counts()).frame, from.frame);
  const swinging = await page.evaluate(() => ({ asked: window.displayFramesAsked, gauge: __BRV720__.redraws().gauge }));
  assert.ok(swinging.asked <= 3, `${swinging.asked} display frames asked for ${swinging.gauge - from.gauge} needle frames`);
  await asleep();
  // The needle rests on the last level and the digits show it. The glow came to it in two whole
  // frames: the first window's mean, a step away from silence, then the level that held still.
  const vu = await page.evaluate(() => __BRV720__.vu());
  assert.equal(vu.velocity, 0);
  assert.match(vu.text, /-12\.0$/);
  assert.equal(vu.glow, 0.7);
  const rest = await counts();
  assert.equal(rest.frame, from.frame + 2);
  await page.waitForTimeout(1000);
  assert.deepEqual(await counts(), rest);
  await page.evaluate(() => { window.requestAnimationFrame = window.askForDisplayFrame; });
});

test('the gauge\'s inset shows the picture a whole frame draws', async () => {
  // The meter's source switched to an output level the glow does not follow: only the needle
  // and the digits change after the switch's own frame.
  await page.evaluate(() => __test.deliver('meter', { in: 0.7, out: 0.45 }));
  const at = await screenPoint(page, 13, 106.5, 3.9);
  await page.mouse.click(at.x, at.y);
  await page.mouse.move(1, 1);
  await page.waitForFunction(() => __BRV720__.vu().text.startsWith('OUT'));
  const switched = await counts();
  await asleep();
  const rest = await counts();
  assert.equal(rest.frame, switched.frame);
  assert.ok(rest.gauge > switched.gauge + 2);
  await page.waitForTimeout(500); // the readout's fade
  const kept = await page.screenshot();
  assert.equal(await differingPixels(kept, await wholeFrameShot()), 0);
});
