// Frames on demand, counted in Chromium with the fake bridge: none while nothing changes after
// the tour, some while a knob is dragged and while live levels move the needle, and none again
// once everything has come to rest.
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

test('a drag on DRIVE draws frames while it turns, and none once released', async () => {
  const from = await frames();
  const at = await screenPoint(page, 13, 53, 8);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  for (let step = 1; step <= 4; step++) {
    const before = await frames();
    await page.mouse.move(at.x, at.y - 15 * step);
    await page.waitForFunction((n) => __BRV720__.redraws().frame > n, before);
  }
  await page.mouse.up();
  assert.equal(await page.evaluate(() => __BRV720__.CONTROLS.find((c) => c.id === 'drive').p), (4 + 18) / 36);
  assert.ok(await frames() >= from + 4);
  await asleep();
  const rest = await frames();
  await page.waitForTimeout(1000);
  assert.equal(await frames(), rest);
});

test('live levels draw frames while they move the needle, and none once it rests', async () => {
  const from = await frames();
  for (const level of [0.9, 0.3, 0.7]) {
    await page.evaluate((l) => __test.deliver('meter', { in: l, out: l }), level);
    await page.waitForTimeout(150);
  }
  await page.waitForFunction((n) => __BRV720__.redraws().frame > n + 2, from);
  await asleep();
  const rest = await frames();
  // The needle rests on the last level, the digits show it.
  const vu = await page.evaluate(() => __BRV720__.vu());
  assert.equal(vu.velocity, 0);
  assert.match(vu.text, /-12\.0$/);
  await page.waitForTimeout(1000);
  assert.equal(await frames(), rest);
});
