// The built page in Chromium: demo and bridged boot, the processor's values, the error surface,
// the reveal and the skip into the hero framing. Every wait is on page state, never on frame
// counts: under a software renderer a frame can take half a second.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { openPanel, revealMarks, serve, sharedBrowser, waitForReveal } from '../test-support/harness.mjs';
import { OUTPUT_FILES } from '../build.mjs';

const DEFAULTS = { pre_in: 1, drive: 0, mix: 100, output: 0, eq_in: 1, hpf: 20, lf_freq: 120, lf_gain: 0, lf_q: 0.7,
  mid_freq: 1500, mid_gain: 0, mid_q: 0.7, hf_freq: 8000, hf_gain: 0, hf_q: 0.7, sat: 0 };
// What a processor might report at boot, in its own parameter order: one value out of range,
// one switch just below its threshold, and an identifier the page does not know.
const REPORTED = { pre_in: 0.49, drive: 6, mix: 55, output: -3, eq_in: 1, hpf: 500, lf_freq: 80, lf_gain: 2.5,
  lf_q: 1.2, mid_freq: 2800, mid_gain: -4, mid_q: 2.2, hf_freq: 12000, hf_gain: 1.5, hf_q: 0.9, sat: 3 };
const SHOWN = { ...REPORTED, pre_in: 0, hpf: 300 };
// The reveal follows the splash's hold, or the boot when it takes longer: the boot ends with the
// tour's first frame drawn behind the splash, which the browser still has to put on the screen
// before the reveal's turn comes (two seconds in software in this browser on this machine).
const SLACK_MS = 3000;

const shared = sharedBrowser();

function controlState(page) {
  return page.evaluate(() => Object.fromEntries(__BRV720__.CONTROLS.map((c) => [c.id, c.type === 'knob' ? c.p : c.lit])));
}

describe('demo mode, without a bridge', () => {
  let panel;
  before(async () => {
    const before = shared.server.requests.length;
    panel = await openPanel(shared.browser, shared.server.url);
    panel.requestsFrom = before;
    await waitForReveal(panel.page);
  });
  after(() => panel?.close());

  test('reveals 2.6 s after the page\'s start, or at once after a longer boot, with every file loaded once and a clean console', async () => {
    const { page, problems } = panel;
    const { boot, reveal } = await revealMarks(page);
    assert.ok(reveal >= 2600 && reveal < Math.max(2600, boot) + SLACK_MS, `booted at ${boot} ms, revealed at ${reveal} ms`);
    const loaded = shared.server.requests.slice(panel.requestsFrom).map((u) => u.split('?')[0].slice(1)).sort();
    assert.deepEqual(loaded, [...OUTPUT_FILES].filter((f) => f !== 'fonts/IBMPlexSans-Medium.ttf').sort());
    assert.deepEqual(problems.failedRequests, []);
    assert.deepEqual(problems.pageErrors, []);
    assert.deepEqual(problems.console.filter((m) => m.startsWith('error') || m.includes('Multiple instances')), []);
    assert.equal(await page.locator('#brv720-errbox').count(), 0);
  });

  test('starts at the defaults with IN and EQ lit and the meter on input', async () => {
    const state = await controlState(panel.page);
    assert.equal(state.pre_in, true);
    assert.equal(state.eq_in, true);
    assert.equal(state.meter_src, false);
    const values = await panel.page.evaluate(() => Object.fromEntries(__BRV720__.CONTROLS
      .filter((c) => c.type === 'knob')
      .map((c) => [c.id, c.log ? c.min * (c.max / c.min) ** c.p : c.min + c.p * (c.max - c.min)])));
    for (const [id, v] of Object.entries(values)) assert.ok(Math.abs(DEFAULTS[id] - v) < 1e-9 * (1 + DEFAULTS[id]), `${id} ${v}`);
  });

  test('SKIP INTRO hands over to the locked hero framing, and a resize re-fits it', async () => {
    const { page } = panel;
    await page.locator('#introKicker', { hasText: 'INPUT STAGE' }).waitFor();
    await page.click('#introSkip');
    assert.equal(await page.locator('#introHud').isHidden(), true);
    assert.equal(await page.locator('#hudBottom').isVisible(), true);
    await page.waitForFunction(() => __BRV720__.tour().heroShotActive, null, { timeout: 120000 });

    const pose = () => page.evaluate(() => ({
      pos: __BRV720__.camera.position.toArray(),
      target: __BRV720__.controls.target.toArray(),
      enabled: __BRV720__.controls.enabled,
      rotate: __BRV720__.controls.enableRotate,
    }));
    const hero = await pose();
    assert.deepEqual([hero.target[0], hero.target[2]], [0, 18]);
    assert.equal(hero.enabled, true);
    assert.equal(hero.rotate, false);

    // The hidden button can still be clicked by script; the tour is over and nothing moves. The
    // orbit controller's update, run at every frame, takes the position to spherical coordinates
    // and back, which can change its last bits: a move is anything beyond that rounding.
    await page.evaluate(() => document.getElementById('introSkip').click());
    const after = (await pose()).pos;
    assert.ok(after.every((v, k) => Math.abs(v - hero.pos[k]) < 1e-9), `${after} after ${hero.pos}`);

    // Narrow enough that the panel's width sets the distance.
    await page.setViewportSize({ width: 300, height: 880 });
    await page.waitForFunction((z) => __BRV720__.camera.position.z > z + 50, hero.pos[2]);
    const narrow = await pose();
    // Fitted at the faceplate, which stands 58.53 mm in front of the point looked at.
    const d = 58.53 + 43.815 / (Math.tan(15 * Math.PI / 180) * (300 / 880));
    assert.ok(Math.abs(narrow.pos[2] - (18 + Math.cos(2.5 * Math.PI / 180) * d)) < 0.5, `narrow ${narrow.pos}`);
  });
});

describe('bridged mode', () => {
  let panel;
  const emitted = () => panel.page.evaluate(() => __test.emitted);

  before(async () => {
    const params = [...Object.entries(REPORTED).map(([id, value]) => ({ id, value })), { id: 'no_such', value: 1 }];
    panel = await openPanel(shared.browser, shared.server.url, { bridge: { initialisationData: { brv720: [{ params }] } } });
    await panel.page.waitForFunction(() => window.__BRV720__);
  });
  after(() => panel?.close());

  test('opening tells the processor nothing, asks for the user\'s presets, says it listens once every listener is in, and shows every parameter as reported and clamped', async () => {
    await waitForReveal(panel.page);
    const sent = await emitted();
    assert.deepEqual(sent.map((e) => [e.name, e.payload]), [['listPresets', {}], ['ready', {}], ['remember', { tourSeen: true }]]);
    // What the processor sent before "ready" may have reached no listener: it sends it all again.
    assert.deepEqual(sent.find((e) => e.name === 'ready').listening, ['ab', 'curve', 'meter', 'params', 'presets', 'spectrum', 'status']);
    const state = await controlState(panel.page);
    assert.equal(state.hpf, 1);
    assert.equal(state.pre_in, false);
    const values = await panel.page.evaluate(() => Object.fromEntries(__BRV720__.CONTROLS
      .filter((c) => c.type === 'knob').map((c) => [c.id, c.log ? c.min * (c.max / c.min) ** c.p : c.min + c.p * (c.max - c.min)])));
    for (const [id, v] of Object.entries(values)) assert.ok(Math.abs(SHOWN[id] - v) < 1e-6 * (1 + Math.abs(v)), `${id} ${v}`);
  });

  test('"params" moves knobs and switches without sending anything back', async () => {
    const { page } = panel;
    const sent = (await emitted()).length;
    await page.evaluate(() => __test.deliver('params', [
      { id: 'drive', value: -6 }, { id: 'no_such', value: 3 }, { id: 'eq_in', value: 0.49 },
      { id: 'pre_in', value: 0.5 }, { id: 'hf_freq', value: 100 }, { id: 'lf_q', value: 3 },
    ]));
    const state = await controlState(page);
    assert.ok(Math.abs(state.drive - 1 / 3) < 1e-12);
    assert.equal(state.eq_in, false);
    assert.equal(state.pre_in, true);
    assert.equal(state.hf_freq, 0);
    assert.equal(state.lf_q, 1);
    assert.equal((await emitted()).length, sent);
  });

  test('"meter" levels are kept as they come', async () => {
    await panel.page.evaluate(() => __test.deliver('meter', { in: 0.5, out: 1.3 }));
    assert.deepEqual(await panel.page.evaluate(() => __BRV720__.meter()), { liveMeterIn: 0.5, liveMeterOut: 1.3 });
  });

  test('two errors make two lines in one error box at the top', async () => {
    const { page } = panel;
    await page.evaluate(() => {
      setTimeout(() => { throw new Error('first fault'); });
      Promise.reject(new TypeError('second fault'));
    });
    await page.waitForFunction(() => document.getElementById('brv720-errbox')?.textContent.split('\n').length === 3);
    const lines = (await page.locator('#brv720-errbox').textContent()).trimEnd().split('\n');
    assert.equal(await page.locator('#brv720-errbox').count(), 1);
    assert.match(lines.find((l) => l.startsWith('[error]')), /^\[error\] Uncaught Error: first fault @ \S+:\d+:\d+$/);
    assert.ok(lines.includes('[unhandledrejection] TypeError: second fault'), lines.join(' | '));
    const box = await page.locator('#brv720-errbox').boundingBox();
    assert.equal(box.y, 0);
  });
});

describe('bridged mode without boot data, on a 3x display, fonts never arriving', () => {
  let stalled;
  let panel;
  before(async () => {
    stalled = await serve(shared.web.dir, { hang: /^fonts\// });
    panel = await openPanel(shared.browser, stalled.url, { bridge: { initialisationData: {} }, deviceScaleFactor: 3 });
    await waitForReveal(panel.page);
  });
  after(async () => {
    await panel?.close();
    await stalled?.close();
  });

  test('opening sends nothing but the request for the user\'s presets, that it listens and that the tour has been seen', async () => {
    assert.deepEqual(await panel.page.evaluate(() => __test.emitted.map((e) => e.name)), ['listPresets', 'ready', 'remember']);
    assert.deepEqual(panel.problems.pageErrors, []);
  });

  test('the reveal does not wait for the fonts', async () => {
    const { boot, reveal } = await revealMarks(panel.page);
    assert.ok(reveal >= 2600 && reveal < Math.max(2600, boot) + SLACK_MS, `booted at ${boot} ms, revealed at ${reveal} ms`);
  });

  test('the drawing buffer is capped at pixel ratio 2 and the canvas still covers the stage', async () => {
    const size = await panel.page.evaluate(() => {
      const canvas = document.querySelector('#stage canvas');
      const box = canvas.getBoundingClientRect();
      return { buffer: [canvas.width, canvas.height], css: [box.width, box.height], dpr: devicePixelRatio };
    });
    assert.equal(size.dpr, 3);
    assert.deepEqual(size.css, [640, 880]);
    assert.deepEqual(size.buffer, [1280, 1760]);
  });
});

describe('a vendor file that fails to load', () => {
  test('leaves the splash up under the error box', async () => {
    const broken = await serve(shared.web.dir, { missing: ['vendor/OrbitControls.js'] });
    let panel;
    try {
      panel = await openPanel(shared.browser, broken.url);
      await panel.page.locator('#brv720-errbox').waitFor();
      assert.equal((await panel.page.locator('#brv720-errbox').textContent()).trim(), '[error] error @ ?:?:?');
      assert.equal(await panel.page.locator('#loading').isVisible(), true);
      assert.equal(await panel.page.evaluate(() => 'THREE' in window || '__BRV720__' in window), false);
    } finally {
      await panel?.close();
      await broken.close();
    }
  });
});
