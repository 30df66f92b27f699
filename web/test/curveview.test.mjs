// The CURVE view in Chromium: opened and closed from the preset bar and by Escape, on the bare page
// and with the fake bridge; what it asks of the processor's analyser and what the instance
// remembers; the curve and the spectrum the native side sends, drawn where they belong; drawing
// only while open and only when something shown changed; the knobs in reach under it.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  openPanel, screenPoint, sharedBrowser, waitForReveal,
} from '../test-support/harness.mjs';
import { dbToY, freqToX, plotArea } from '../src/curve.js';

const shared = sharedBrowser();

const draws = (page) => page.evaluate(() => __BRV720__.redraws().curve);
const frames = (page, n) => page.evaluate((k) => new Promise((resolve) => {
  const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
  step(k);
}), n);
const pressed = (page) => page.getAttribute('#curveToggle', 'aria-pressed');
const value = (page, id) => page.evaluate((i) => {
  const c = __BRV720__.CONTROLS.find((k) => k.id === i);
  return c.min + c.p * (c.max - c.min);
}, id);

// The view's canvas down the column of a frequency: its size, the plot in it (CSS pixels), the
// device pixels per CSS pixel, and each row's alpha.
async function column(page, f) {
  const size = await page.evaluate(() => {
    const c = document.getElementById('curveCanvas');
    return { w: c.clientWidth, h: c.clientHeight, bw: c.width, bh: c.height };
  });
  const plot = plotArea(size.w, size.h);
  const ratio = size.bw / size.w;
  const x = Math.floor(freqToX(f, plot) * ratio);
  const alpha = await page.evaluate((at) => {
    const c = document.getElementById('curveCanvas');
    const d = c.getContext('2d').getImageData(at, 0, 1, c.height).data;
    return Array.from({ length: c.height }, (_, i) => d[4 * i + 3]);
  }, x);
  return { size, plot, ratio, alpha };
}

// Where the curve crosses a column: the middle of its most opaque rows, in CSS pixels, and their
// opacity. The line is the only thing drawn there at full strength.
function crossing({ alpha, ratio }) {
  const top = Math.max(...alpha);
  const rows = alpha.map((a, i) => [a, i]).filter(([a]) => a >= top - 20).map(([, i]) => i);
  return { y: (rows[0] + rows.at(-1) + 1) / 2 / ratio, alpha: top };
}

describe('the bare page, without a bridge', () => {
  let panel;
  let page;
  before(async () => {
    panel = await openPanel(shared.browser, shared.server.url);
    page = panel.page;
    await waitForReveal(page);
    // The labels' face is in place before the view first draws: its arrival would draw it again.
    await page.evaluate(() => document.fonts.load('500 9px "IBM Plex Mono"'));
  });
  after(() => panel?.close());

  // The bottom bar, where the view opens, is hidden while the tour plays.
  test('CURVE during the tour ends it, as SKIP INTRO does, and the view shows', async () => {
    assert.equal(await page.locator('#curveView').isHidden(), true);
    assert.equal(await draws(page), 0);
    await page.click('#curveToggle');
    await page.waitForFunction(() => __BRV720__.tour().heroShotActive, null, { timeout: 120000 });
    assert.equal(await page.locator('#introHud').isHidden(), true);
    assert.equal(await page.locator('#curveView').isVisible(), true);
    await page.click('#curveToggle');
  });

  test('CURVE opens the view and closes it again, as does Escape; closed, it draws nothing whatever changes', async () => {
    assert.equal(await pressed(page), 'false');
    assert.equal(await page.locator('#curveView').isHidden(), true);
    let closed = await draws(page);
    await page.focus('#control-lf_gain');
    await page.keyboard.press('ArrowUp');
    await frames(page, 3);
    assert.equal(await draws(page), closed);

    await page.click('#curveToggle');
    assert.equal(await pressed(page), 'true');
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, closed);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('curveCanvas');
      return { role: c.getAttribute('role'), label: c.getAttribute('aria-label'), buffer: [c.width, c.height], css: [c.clientWidth, c.clientHeight] };
    });
    assert.equal(canvas.role, 'img');
    assert.match(canvas.label, /^Equaliser flat: HPF 20 Hz, LF \+1\.0 dB at 120 Hz, MID 0\.0 dB at 1500 Hz, HF 0\.0 dB at 8000 Hz$/);
    assert.deepEqual(canvas.buffer, canvas.css);
    // No curve without the processor: flat at 0 dB, dimmed.
    const flat = crossing(await column(page, 400));
    const plot = (await column(page, 400)).plot;
    assert.ok(Math.abs(flat.y - dbToY(0, plot)) <= 1.5, `the line at ${flat.y}, 0 dB at ${dbToY(0, plot)}`);
    assert.ok(flat.alpha < 180, `opacity ${flat.alpha}`);

    // Open and idle, it draws nothing more.
    const idle = await draws(page);
    await page.waitForTimeout(500);
    await frames(page, 3);
    assert.equal(await draws(page), idle);

    await page.keyboard.press('Escape');
    assert.equal(await pressed(page), 'false');
    assert.equal(await page.locator('#curveView').isHidden(), true);
    await page.click('#curveToggle');
    assert.equal(await page.locator('#curveView').isVisible(), true);
    await page.click('#curveToggle');
    assert.equal(await page.locator('#curveView').isHidden(), true);
    closed = await draws(page);
    await page.focus('#control-lf_gain');
    await page.keyboard.press('ArrowDown');
    await frames(page, 3);
    assert.equal(await draws(page), closed);
  });

  test('Escape taken by the preset browser or a value box leaves the view open', async () => {
    await page.click('#curveToggle');
    await page.click('#presetBrowse');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#browserOverlay').isHidden(), true);
    assert.equal(await pressed(page), 'true');
    const text = await screenPoint(page, 63.2, 95 - 9.3, 0.6);
    await page.mouse.click(text.x, text.y);
    await page.locator('#valueEditInput').waitFor();
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#valueEditInput').isHidden(), true);
    assert.equal(await pressed(page), 'true');
  });

  test('with the view open a knob still turns under the pointer, and its marker moves with it', async () => {
    const before = await value(page, 'lf_gain');
    const from = await draws(page);
    const knob = await screenPoint(page, 63.2, 95, 8);
    await page.mouse.move(knob.x, knob.y);
    await page.mouse.down();
    await page.mouse.move(knob.x, knob.y - 45, { steps: 5 });
    await page.mouse.up();
    assert.ok(Math.abs(await value(page, 'lf_gain') - (before + 3)) < 1e-9, 'LF GAIN turned by 3 dB');
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, from);
    assert.match(await page.getAttribute('#curveCanvas', 'aria-label'), /LF \+3\.0 dB at 120 Hz/);
  });

  test('a new size is drawn at the new size, once', async () => {
    const from = await draws(page);
    await page.setViewportSize({ width: 520, height: 680 });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, from);
    await frames(page, 3);
    const canvas = await page.evaluate(() => {
      const c = document.getElementById('curveCanvas');
      return { buffer: [c.width, c.height], css: [c.clientWidth, c.clientHeight], width: innerWidth };
    });
    assert.deepEqual(canvas.buffer, canvas.css);
    assert.ok(canvas.css[0] < 520 && canvas.css[1] >= 100, JSON.stringify(canvas));
    assert.equal(await draws(page), from + 1);
  });
});

// Listens for what the page sends from here on, but the undo history the processor keeps.
async function record(page) {
  const from = await page.evaluate(() => __test.emitted.length);
  return () => page.evaluate((n) => __test.emitted.slice(n).filter((e) => !(e.name === 'remember' && 'history' in e.payload))
    .map((e) => [e.name, e.payload]), from);
}

const N = 241; // a point every 1/80 decade
// A bell of +12 dB at 400 Hz, about an octave wide.
const PEAK = Array.from({ length: N }, (_, i) => 12 * Math.exp(-((Math.log2(20 * 1000 ** (i / (N - 1)) / 400)) ** 2) / 0.5));

describe('with the bridge', () => {
  let panel;
  let page;
  const deliver = (name, payload) => page.evaluate(([n, p]) => __test.deliver(n, p), [name, payload]);
  before(async () => {
    panel = await openPanel(shared.browser, shared.server.url, { bridge: { initialisationData: { brv720: [{ params: [], tourSeen: true }] } } });
    page = panel.page;
    await waitForReveal(page);
  });
  after(() => panel?.close());

  test('opening turns the analyser on at the meter\'s source, the meter switch moves it, closing turns it off; each change is remembered', async () => {
    const sent = await record(page);
    await page.click('#curveToggle');
    await page.focus('#control-meter_src');
    await page.keyboard.press('Space');
    await page.keyboard.press('Space');
    await page.keyboard.press('Escape');
    await page.keyboard.press('Space'); // closed: the analyser is off and stays off
    assert.deepEqual(await sent(), [
      ['analyser', { source: 'in' }], ['remember', { curveOpen: true }],
      ['analyser', { source: 'out' }], ['analyser', { source: 'in' }],
      ['analyser', { source: 'off' }], ['remember', { curveOpen: false }],
    ]);
    await page.keyboard.press('Space');
  });

  test('a curve sent is drawn through its peak; with the equaliser out it lies flat and dim', async () => {
    await page.click('#curveToggle');
    let from = await draws(page);
    await deliver('curve', { from: 20, to: 20000, db: PEAK, eqIn: true });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, from);
    const peak = await column(page, 400);
    const top = crossing(peak);
    assert.ok(Math.abs(top.y - dbToY(12, peak.plot)) <= 1.5, `the line at ${top.y}, +12 dB at ${dbToY(12, peak.plot)}`);
    assert.ok(top.alpha > 230, `opacity ${top.alpha}`);
    assert.match(await page.getAttribute('#curveCanvas', 'aria-label'), /^Equaliser curve: /);

    from = await draws(page);
    await deliver('curve', { from: 20, to: 20000, db: PEAK, eqIn: false });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, from);
    const flat = crossing(await column(page, 400));
    assert.ok(Math.abs(flat.y - dbToY(0, peak.plot)) <= 1.5, `the line at ${flat.y}, 0 dB at ${dbToY(0, peak.plot)}`);
    assert.ok(flat.alpha < 180, `opacity ${flat.alpha}`);
  });

  test('spectrum frames fill up to their level, at most one drawing a display frame, inside the plot only', async () => {
    // A mark in the corner, outside the plot, where the view draws nothing: only a drawing of the
    // whole view takes it away.
    const probe = () => page.evaluate(() => document.getElementById('curveCanvas').getContext('2d').getImageData(0, 0, 1, 1).data[3]);
    await page.evaluate(() => document.getElementById('curveCanvas').getContext('2d').fillRect(0, 0, 2, 2));
    const from = await draws(page);
    // A burst of frames between two display frames, the last at -22.5 dBFS: a quarter down.
    await page.evaluate(() => {
      for (const level of [-80, -60, -40, -30, -22.5]) __test.deliver('spectrum', { from: 20, to: 20000, db: Array(64).fill(level) });
    });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, from);
    await frames(page, 3);
    assert.equal(await draws(page), from + 1);
    const { plot, ratio, alpha } = await column(page, 250);
    const at = (fraction) => alpha[Math.round((plot.y + fraction * plot.h) * ratio)];
    assert.ok(at(0.2) < 5 && at(0.3) > 20, `above the level ${at(0.2)}, below it ${at(0.3)}`);
    assert.match(await page.getAttribute('#curveCanvas', 'aria-label'), /over the input spectrum$/);
    assert.equal(await probe(), 255);
    // A new curve draws the whole view; so does the labels' face arriving after a whole drawing
    // that had to do without it (here as the font set tells it).
    const mark = () => page.evaluate(() => document.getElementById('curveCanvas').getContext('2d').fillRect(0, 0, 2, 2));
    await page.evaluate(() => {
      window.realCheck = document.fonts.check.bind(document.fonts);
      document.fonts.check = () => false;
    });
    let before = await draws(page);
    await deliver('curve', { from: 20, to: 20000, db: PEAK, eqIn: true });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, before);
    assert.equal(await probe(), 0);
    await mark();
    before = await draws(page);
    await page.evaluate(() => {
      document.fonts.check = window.realCheck;
      document.fonts.dispatchEvent(new Event('loadingdone'));
    });
    await page.waitForFunction((n) => __BRV720__.redraws().curve > n, before);
    assert.equal(await probe(), 0);
    // With the face in place, another face arriving draws nothing.
    before = await draws(page);
    await page.evaluate(() => document.fonts.dispatchEvent(new Event('loadingdone')));
    await frames(page, 3);
    assert.equal(await draws(page), before);
    // Closed, the view keeps nothing of the spectrum and draws nothing.
    await page.click('#curveToggle');
    const closed = await draws(page);
    await deliver('spectrum', { from: 20, to: 20000, db: Array(64).fill(-6) });
    await deliver('curve', { from: 20, to: 20000, db: PEAK, eqIn: true });
    await frames(page, 3);
    assert.equal(await draws(page), closed);
  });
});

describe('an instance that closed its editor with the view open', () => {
  let panel;
  before(async () => {
    panel = await openPanel(shared.browser, shared.server.url, { bridge: { initialisationData: { brv720: [{ params: [], tourSeen: true, curveOpen: true }] } } });
    await waitForReveal(panel.page);
  });
  after(() => panel?.close());

  test('opens with the view open and turns the analyser on, and sends nothing else of its own', async () => {
    const { page } = panel;
    assert.equal(await pressed(page), 'true');
    assert.equal(await page.locator('#curveView').isVisible(), true);
    await page.waitForFunction(() => __BRV720__.redraws().curve > 0);
    assert.deepEqual(await page.evaluate(() => __test.emitted.map((e) => [e.name, e.payload])),
      [['listPresets', {}], ['analyser', { source: 'in' }], ['ready', {}]]);
    assert.deepEqual(await page.evaluate(() => __BRV720__.tour()), { introActive: false, introIdx: 0, heroShotActive: true });
  });
});
