// Opening the panel in Chromium with the fake bridge: the name of the preset the processor's
// values match, the badge's font, the layout at the editor's sizes (the unit between the bars,
// every control of the preset bar in the window and clear of the others, the hint on one line,
// the splash line and the value box), the lamps, and the environment map a first opening hands
// over and a later one takes back.
import { after, before, describe, test } from 'node:test';
import assert from 'node:assert/strict';
import {
  openPanel, pngPixels, revealMarks, screenPixels, screenPoint, serve, sharedPanel, skipToHero, waitForReveal,
} from '../test-support/harness.mjs';
import { UNIT_CONTROLS, colX } from '../src/controls.js';
import { CHASSIS_H, FEET_H, PH } from '../src/dims.js';

const WARM_VOX = { pre_in: 1, drive: 4, mix: 100, output: 0, eq_in: 1, hpf: 20, lf_freq: 120, lf_gain: 3, lf_q: 0.7,
  mid_freq: 1500, mid_gain: 0, mid_q: 0.7, hf_freq: 8000, hf_gain: -1.5, hf_q: 0.7, sat: 2 };

// Every text drawn on a 512-wide canvas (the badge), with whether its font had loaded.
function recordBadgeText() {
  window.__badgeText = [];
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (this.canvas.width === 512) window.__badgeText.push({ text, loaded: document.fonts.check(this.font) });
    return fill.call(this, text, ...rest);
  };
}

let web;
let server;
let browser;
let page;

// As a processor reports floats: each value a hair off the preset's.
const params = () => Object.entries(WARM_VOX).map(([id, value]) => ({ id, value: value * (1 + 1e-7) }));
sharedPanel({ bridge: () => ({ initialisationData: { brv720: [{ params: params() }] } }), init: recordBadgeText },
  (s) => { ({ web, server, browser, page } = s); });

const name = () => page.locator('#presetName').textContent();
// The badge's centre line as last drawn: the biggest text of its last full drawing.
const badgeLine = () => page.evaluate(() => {
  const last = __badgeText.map((t) => t.text).lastIndexOf('KAV  BRV 720  ·  PRESETS');
  return __badgeText.slice(last + 1)[2];
});
const frames = (n) => page.evaluate((k) => new Promise((resolve) => {
  const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
  step(k);
}), n);

describe('the preset the processor\'s values match', () => {
  test('opening on "Warm Vox" values names it in the bar and on the badge, and sends nothing but the request for the user\'s presets, that it listens and that the tour has played', async () => {
    assert.equal(await name(), 'Warm Vox');
    assert.deepEqual(await badgeLine(), { text: 'Warm Vox', loaded: true });
    assert.deepEqual(await page.evaluate(() => __test.emitted.map((e) => [e.name, e.payload])),
      [['listPresets', {}], ['ready', {}], ['remember', { tourSeen: true }]]);
  });

  test('a change from the host marks the name, the way back clears the mark', async () => {
    await page.evaluate(() => __test.deliver('params', [{ id: 'drive', value: 5 }]));
    await page.locator('#presetName', { hasText: 'Warm Vox *' }).waitFor();
    assert.deepEqual(await badgeLine(), { text: 'Warm Vox *', loaded: true });
    await page.evaluate(() => __test.deliver('params', [{ id: 'drive', value: 4 }]));
    await page.locator('#presetName', { hasText: /^Warm Vox$/ }).waitFor();
    // Values that happen to match another preset name it.
    await page.evaluate((v) => __test.deliver('params', Object.entries(v).map(([id, value]) => ({ id, value }))),
      { drive: 0, lf_gain: 0, hf_gain: 0, sat: 0 });
    await page.locator('#presetName', { hasText: /^INIT$/ }).waitFor();
    assert.equal((await page.evaluate(() => __BRV720__.presets())).presetIdx, 0);
  });
});

// Screen discs of a control: its footprint on the faceplate, the top of its skirt and its cap
// ([height, radius] in mm before the control's scale).
const OUTLINES = { knob: [[0, 5.5], [3, 5.3], [8, 3.9]], button: [[0, 4.6], [3.6, 4.4], [7, 3]] };
async function controlDiscs(c) {
  const scale = c.type === 'knob' ? (c.mini ? 0.62 : 1) : 0.7 * (c.mini ? 0.55 : 1);
  const discs = [];
  for (const [h, r] of OUTLINES[c.type]) {
    const centre = await screenPoint(page, colX(c), c.y, h * scale);
    const edge = await screenPoint(page, colX(c) + r * scale, c.y, h * scale);
    discs.push({ ...centre, r: Math.hypot(edge.x - centre.x, edge.y - centre.y) });
  }
  return discs;
}

function rectHitsDisc(rect, d) {
  const nx = Math.max(rect.x, Math.min(d.x, rect.x + rect.width));
  const ny = Math.max(rect.y, Math.min(d.y, rect.y + rect.height));
  return Math.hypot(nx - d.x, ny - d.y) < d.r;
}

async function assertUnitBetweenBars(label) {
  const bar = await page.locator('#presetHud').boundingBox();
  const bottom = await page.locator('#hudBottom').boundingBox();
  const top = Math.min(...await Promise.all([0, 76.2].map(async (x) => (await screenPoint(page, x, PH + 1.5, 0)).y)));
  const feet = Math.max(...await Promise.all([0, 76.2].map(async (x) => (await screenPoint(page, x, -1.5 - (CHASSIS_H - PH) / 2 - FEET_H, 0)).y)));
  assert.ok(top >= bar.y + bar.height, `${label}: the unit's top at ${top}, the bar's bottom at ${bar.y + bar.height}`);
  assert.ok(feet <= bottom.y, `${label}: the unit's feet at ${feet}, the bottom bar's top at ${bottom.y}`);
}

async function assertBarFits(label) {
  const boxes = await page.locator('#presetHud .bar-group > *').evaluateAll((els) => els
    .filter((el) => el.getClientRects().length > 0).map((el) => ({ id: el.id, ...el.getBoundingClientRect().toJSON() })));
  assert.deepEqual(boxes.map((b) => b.id), ['presetPrev', 'presetName', 'presetNext', 'presetSave', 'presetBrowse',
    'undo', 'redo', 'abToggle', 'abCopy', 'qualityHq', 'autoGain', 'clickMute', 'curveToggle'], label);
  const width = await page.evaluate(() => innerWidth);
  for (const b of boxes) assert.ok(b.left >= 0 && b.right <= width && b.top >= 0, `${label}: ${b.id} at ${JSON.stringify(b)}`);
  for (const [i, a] of boxes.entries()) {
    for (const b of boxes.slice(i + 1)) {
      const apart = a.right <= b.left || b.right <= a.left || a.bottom <= b.top || b.bottom <= a.top;
      assert.ok(apart, `${label}: ${a.id} and ${b.id} overlap`);
    }
  }
}

async function assertHintOneLine(label) {
  const hint = await page.locator('.hint').evaluate((el) => {
    const line = parseFloat(getComputedStyle(el).lineHeight) || parseFloat(getComputedStyle(el).fontSize) * 1.4;
    return { height: el.getBoundingClientRect().height, line, clipped: el.scrollWidth > el.clientWidth, text: el.innerText };
  });
  assert.ok(hint.height < hint.line * 1.5, `${label}: the hint is ${hint.height} px high`);
  assert.equal(hint.clipped, false, `${label}: "${hint.text}" is cut`);
  assert.match(hint.text, /drag/);
}

describe('the layout at the editor\'s sizes', () => {
  test('at 640 x 880 the unit sits between the bars, the preset bar fits and the hint is one line', async () => {
    await assertBarFits('640 x 880');
    await assertUnitBetweenBars('640 x 880');
    await assertHintOneLine('640 x 880');
  });

  test('the value box of every knob covers no control', async () => {
    const discs = (await Promise.all(UNIT_CONTROLS.map(async (c) => ({ c, discs: await controlDiscs(c) }))));
    const box = page.locator('#valueEditInput');
    for (const c of UNIT_CONTROLS.filter((k) => k.type === 'knob')) {
      const at = await screenPoint(page, colX(c), c.y - (c.mini ? 5.8 : 9.3), 0.6);
      await page.mouse.click(at.x, at.y);
      await box.waitFor();
      const rect = await box.boundingBox();
      for (const other of discs) {
        for (const d of other.discs) assert.ok(!rectHitsDisc(rect, d), `${c.id}'s box ${JSON.stringify(rect)} covers ${other.c.id}`);
      }
      assert.ok(rect.width >= 30 && rect.height >= 12, `${c.id}'s box ${JSON.stringify(rect)}`);
      await page.keyboard.press('Escape');
    }
    assert.deepEqual(await page.evaluate(() => __test.emitted.filter((e) => !['remember', 'listPresets', 'ready'].includes(e.name))), []);
  });

  test('a lit lamp is more than twice as bright as an unlit one', async () => {
    const lamp = async () => {
      const centre = await screenPoint(page, 13, 95, 3.85);
      const edge = await screenPoint(page, 13 + 0.7, 95, 3.85);
      const r = Math.max(1, edge.x - centre.x);
      const [px] = await screenPixels(page, [{ x: centre.x - r, y: centre.y - r, width: 2 * r, height: 2 * r }]);
      return px.reduce((sum, [red, g, b]) => sum + 0.2126 * red + 0.7152 * g + 0.0722 * b, 0) / px.length;
    };
    const lit = await lamp();
    await page.evaluate(() => __test.deliver('params', [{ id: 'pre_in', value: 0 }]));
    await frames(3);
    const unlit = await lamp();
    await page.evaluate(() => __test.deliver('params', [{ id: 'pre_in', value: 1 }]));
    assert.ok(lit >= 2 * unlit && lit > 120, `lit ${lit}, unlit ${unlit}`);
  });

  for (const [width, height] of [[520, 680], [1200, 900]]) {
    test(`at ${width} x ${height} the unit sits between the bars, the preset bar fits and the hint is one line`, async () => {
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
      await frames(3);
      await assertBarFits(`${width} x ${height}`);
      await assertUnitBetweenBars(`${width} x ${height}`);
      await assertHintOneLine(`${width} x ${height}`);
    });
  }

  // The view opens in the bottom bar, and the unit is fitted again between the preset bar and it.
  test('with the curve view open, at 640 x 880 and 520 x 680, the bar fits, the view lies inside the window below it, and the unit between them', async () => {
    await page.click('#curveToggle');
    for (const [width, height] of [[640, 880], [520, 680]]) {
      const label = `${width} x ${height}, the view open`;
      await page.setViewportSize({ width, height });
      await page.waitForFunction(([w, h]) => innerWidth === w && innerHeight === h, [width, height]);
      await frames(3);
      await assertBarFits(label);
      await assertUnitBetweenBars(label);
      const bar = await page.locator('#presetHud').boundingBox();
      const view = await page.locator('#curveView').boundingBox();
      const readout = await page.locator('#readout').boundingBox();
      assert.ok(view.y >= bar.y + bar.height && view.x >= 0 && view.x + view.width <= width, `${label}: ${JSON.stringify(view)}`);
      assert.ok(view.y + view.height <= readout.y, `${label}: the view reaches the readout at ${readout.y}`);
      assert.ok(view.height >= 120, `${label}: the view is ${view.height} px high`);
    }
    await page.click('#curveToggle');
  });
});

test('the badge is drawn again once its fonts arrive', async () => {
  const held = await serve(web.dir, { hang: /^fonts\// });
  const late = await openPanel(browser, held.url, { bridge: { initialisationData: {} }, init: recordBadgeText });
  try {
    await late.page.waitForFunction(() => window.__BRV720__);
    const first = await late.page.evaluate(() => __badgeText.find((t) => t.text === 'INIT'));
    assert.equal(first.loaded, false);
    held.release();
    await late.page.waitForFunction(() => __badgeText.some((t) => t.text === 'INIT' && t.loaded));
  } finally {
    await late.close();
    await held.close();
  }
});

test('a reopening draws the faceplate at boot, not again at the reveal, and again once a canvas face arrives', async () => {
  const held = await serve(web.dir, { hang: /^fonts\// });
  const again = await openPanel(browser, held.url, { bridge: { initialisationData: { brv720: [{ params: [], tourSeen: true }] } } });
  const drawn = () => again.page.evaluate(() => __BRV720__.redraws());
  try {
    await waitForReveal(again.page);
    await again.page.waitForFunction(() => __BRV720__.redraws().frame > 0);
    assert.equal((await drawn()).face, 1);
    held.release();
    await again.page.waitForFunction(() => __BRV720__.redraws().face === 2);
  } finally {
    await again.close();
    await held.close();
  }
});

test('the splash\'s welcome line stays inside a narrow window', async () => {
  const narrow = await openPanel(browser, server.url, { viewport: { width: 360, height: 680 } });
  try {
    const line = await narrow.page.locator('.splash-msg').evaluate((el) => el.getBoundingClientRect().toJSON());
    assert.ok(line.x >= 0 && line.x + line.width <= 360, JSON.stringify(line));
  } finally {
    await narrow.close();
  }
});

describe('a reopening of the same instance\'s editor', () => {
  let again;
  before(async () => {
    again = await openPanel(browser, server.url, {
      bridge: { initialisationData: { brv720: [{ params: [], tourSeen: true, clicksMuted: true, meter: { in: 0.25, out: 0.5 } }] } },
      init: () => {
        // Whether the tour's words were ever on screen, looked at each display frame.
        window.__tourWordsShown = false;
        const look = () => {
          const words = document.getElementById('introHud');
          if (words && !words.hidden) window.__tourWordsShown = true;
          if (!performance.getEntriesByName('brv720:reveal').length) requestAnimationFrame(look);
        };
        requestAnimationFrame(look);
        window.__bands = 0;
        const create = AudioContext.prototype.createBiquadFilter;
        AudioContext.prototype.createBiquadFilter = function () {
          window.__bands += 1;
          return create.call(this);
        };
      },
    });
    await waitForReveal(again.page);
  });
  after(() => again?.close());

  test('shows no splash, and the hero framing at once: no tour, no wait for the splash or the fonts', async () => {
    assert.deepEqual(await again.page.evaluate(() => __BRV720__.tour()), { introActive: false, introIdx: 0, heroShotActive: true });
    assert.equal(await again.page.locator('#introHud').isHidden(), true);
    assert.equal(await again.page.locator('#hudBottom').isVisible(), true);
    assert.equal(await again.page.evaluate(() => window.getComputedStyle(document.getElementById('loading')).display), 'none');
    const { boot, reveal } = await revealMarks(again.page);
    assert.ok(reveal - boot < 2600, `booted at ${boot} ms, revealed at ${reveal} ms`);
    assert.equal(await again.page.evaluate(() => __test.shown.length), 1, 'the web view is asked once to show the page');
    assert.deepEqual(await again.page.evaluate(() => __test.emitted.map((e) => e.name)), ['listPresets', 'ready']);
  });

  test('shows the tour\'s words at no time, and lights the unit for the levels it opened with, not the demo\'s beat, before the processor\'s first "meter"', async () => {
    assert.equal(await again.page.evaluate(() => __tourWordsShown), false);
    await again.page.waitForFunction(() => __BRV720__.asleep(), null, { timeout: 60000 });
    assert.deepEqual(await again.page.evaluate(() => __BRV720__.meter()), { liveMeterIn: 0.25, liveMeterOut: 0.5 });
    assert.equal(await again.page.evaluate(() => __BRV720__.vu().glow), 0.25);
  });

  test('keeps the click sounds muted until the mute button is pressed, and tells the processor', async () => {
    const page2 = again.page;
    assert.equal(await page2.getAttribute('#clickMute', 'aria-pressed'), 'true');
    const press = async () => {
      const at = await screenPoint(page2, 38.1, 116, 7);
      await page2.mouse.click(at.x, at.y);
    };
    await press();
    assert.equal(await page2.evaluate(() => __bands), 0);
    await page2.click('#clickMute');
    assert.equal(await page2.getAttribute('#clickMute', 'aria-pressed'), 'false');
    await press();
    assert.ok(await page2.evaluate(() => __bands) > 0);
    // The presses are steps of the undo history, which the processor keeps too.
    const remembered = await page2.evaluate(() => __test.emitted.filter((e) => e.name === 'remember').map((e) => Object.keys(e.payload)));
    assert.deepEqual(remembered, [['history'], ['clicksMuted'], ['history']]);
    assert.deepEqual(await page2.evaluate(() => __test.emitted.find((e) => 'clicksMuted' in e.payload).payload), { clicksMuted: false });
  });
});

describe('the environment map', () => {
  // The one the shared panel made, as it handed it over: the header, then the half floats.
  let map;
  let keeping;
  let kept;
  let own;
  const boot = (environmentKept) => ({ bridge: { initialisationData: { brv720: [{ params: [], tourSeen: true, environmentKept }] } } });
  before(async () => {
    const parts = await page.evaluate(() => __test.environments);
    assert.ok(parts.length > 0 && parts.every((p, i) => p.index === i && p.count === parts.length), 'the first opening hands its map over once, in order');
    assert.ok(parts.every((p) => p.part.length <= 1 << 18 && p.part.length % 4 === 0), 'in parts of whole base64 groups');
    map = Buffer.from(parts.map((p) => p.part).join(''), 'base64');
    keeping = await serve(web.dir, { made: { 'environment.bin': map } });
    kept = await openPanel(browser, keeping.url, boot(true));
    await waitForReveal(kept.page);
    own = await openPanel(browser, keeping.url, boot(false));
    await waitForReveal(own.page);
  });
  after(async () => {
    await kept?.close();
    await own?.close();
    await keeping?.close();
  });

  test('a first opening hands over the whole map it made: its size, then four half floats a pixel', () => {
    const [width, height] = [map.readUInt32LE(0), map.readUInt32LE(4)];
    assert.deepEqual([width, height], [768, 1024]);
    assert.equal(map.length, 8 + width * height * 8);
  });

  test('an opening with the map kept fetches it, makes and sends none, and lights the unit as one that made its own', async () => {
    assert.equal(keeping.requests.filter((r) => r.startsWith('/environment.bin')).length, 1, 'fetched by the kept opening only');
    assert.deepEqual(await kept.page.evaluate(() => __test.environments.length), 0);
    // Two pages frame the unit a pixel apart at most, so the lighting is compared as the mean
    // colour of the whole unit and of patches of metal: a map read wrongly changes them all.
    const boxes = [{ x: 140, y: 120, width: 380, height: 660 }, { x: 160, y: 385, width: 40, height: 60 },
      { x: 455, y: 385, width: 40, height: 60 }, { x: 290, y: 225, width: 30, height: 30 }];
    const means = async (p) => {
      await p.evaluate(() => __test.deliver('meter', { in: 0, out: 0 }));
      await p.waitForFunction(() => __BRV720__.asleep());
      return (await screenPixels(p, boxes)).map((px) => [0, 1, 2].map((c) => px.reduce((sum, rgb) => sum + rgb[c], 0) / px.length));
    };
    const [fromKept, fromOwn] = [await means(kept.page), await means(own.page)];
    fromKept.forEach((mean, i) => mean.forEach((level, c) => assert.ok(Math.abs(level - fromOwn[i][c]) < 1,
      `box ${i}: ${fromKept[i].map(Math.round)} with the kept map, ${fromOwn[i].map(Math.round)} with its own`)));
  });

  test('a later opening asks for the kept map before it loads the page\'s modules', () => {
    const asked = keeping.requests.indexOf('/environment.bin');
    const modules = keeping.requests.findIndex((r) => r.startsWith('/vendor/'));
    assert.ok(asked >= 0 && asked < modules, keeping.requests.join(' '));
  });

  test('a kept map that cannot be read whole is not used: the page makes its own', async () => {
    const broken = await serve(web.dir, { made: { 'environment.bin': map.subarray(0, map.length - 8) } });
    const panel = await openPanel(browser, broken.url, boot(true));
    try {
      await waitForReveal(panel.page);
      await panel.page.waitForFunction(() => __test.environments.at(-1)?.index === __test.environments.at(-1)?.count - 1); // it hands over its own
      assert.deepEqual(panel.problems.pageErrors, []);
    } finally {
      await panel.close();
      await broken.close();
    }
  });
});

describe('the picture of the unit at rest', () => {
  // A first opening of its own, at the hero framing, and the last picture it handed over, whole.
  let first;
  let parts;
  let png;
  const later = (extra) => ({ bridge: { initialisationData: { brv720: [{ params: params(), tourSeen: true, ...extra }] } } });
  // When the kept picture came over the stage and went, in ms from the page's start.
  function watchKeptPicture() {
    window.__picture = { added: null, removed: null };
    new MutationObserver((records) => {
      for (const r of records) {
        for (const n of r.addedNodes) if (n.classList?.contains('kept-picture')) __picture.added = performance.now();
        for (const n of r.removedNodes) if (n.classList?.contains('kept-picture')) __picture.removed = performance.now();
      }
    }).observe(document, { childList: true, subtree: true });
  }
  const openLater = async (made, extra, viewport) => {
    const served = await serve(web.dir, { made });
    const panel = await openPanel(browser, served.url, { ...later(extra), viewport, init: watchKeptPicture });
    await waitForReveal(panel.page);
    await panel.page.waitForFunction(() => __BRV720__.redraws().frame > 0);
    return { served, panel, close: async () => { await panel.close(); await served.close(); } };
  };
  // Waits for a whole picture handed over after the first `from` parts, and returns its parts
  // and the PNG they make.
  async function handedPicture(page, from = 0) {
    await page.waitForFunction((n) => __test.pictures.length > n
      && __test.pictures.at(-1).index === __test.pictures.at(-1).count - 1, from);
    const all = (await page.evaluate(() => __test.pictures)).slice(from);
    const last = all.slice(all.findLastIndex((p) => p.index === 0));
    return { parts: last, png: Buffer.from(last.map((p) => p.part).join(''), 'base64') };
  }
  before(async () => {
    first = await openPanel(browser, server.url, { bridge: { initialisationData: { brv720: [{ params: params() }] } } });
    await waitForReveal(first.page);
    await skipToHero(first.page);
    ({ parts, png } = await handedPicture(first.page));
  });
  after(() => first?.close());

  test('a first opening hands over a PNG of the stage, in order and with its framing, once it rests at the hero framing', async () => {
    assert.ok(parts.every((p, i) => p.index === i && p.count === parts.length && p.framing === '640x880'), JSON.stringify(parts.map((p) => [p.index, p.count, p.framing])));
    assert.equal(png.subarray(1, 4).toString(), 'PNG');
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [640, 880]);
    // The picture is the screen's: the mean colour of the unit and of patches of metal, as both
    // show them now (the stage drew nothing since, or it would have handed over a newer one).
    const boxes = [{ x: 140, y: 120, width: 380, height: 660 }, { x: 160, y: 385, width: 40, height: 60 }, { x: 290, y: 225, width: 30, height: 30 }];
    const mean = (px) => [0, 1, 2].map((c) => px.reduce((sum, rgb) => sum + rgb[c], 0) / px.length);
    const onScreen = (await screenPixels(first.page, boxes)).map(mean);
    const inPicture = (await pngPixels(first.page, png, boxes)).map(mean);
    inPicture.forEach((m, i) => m.forEach((level, c) => assert.ok(Math.abs(level - onScreen[i][c]) < 2,
      `box ${i}: ${m.map(Math.round)} in the picture, ${onScreen[i].map(Math.round)} on the screen`)));
  });

  test('after a drag, the picture handed over shows the knob where the drag left it', async () => {
    const page = first.page;
    const from = await page.evaluate(() => __test.pictures.length);
    const at = await screenPoint(page, 13, 53, 8); // DRIVE
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    for (let step = 1; step <= 6; step++) {
      await page.mouse.move(at.x, at.y - 15 * step);
      await page.waitForTimeout(60);
    }
    await page.mouse.up();
    await page.mouse.move(1, 1);
    const { png: now } = await handedPicture(page, from);
    const box = { x: Math.round(at.x) - 30, y: Math.round(at.y) - 30, width: 60, height: 60 };
    const [onScreen] = await screenPixels(page, [box]);
    const [inPicture] = await pngPixels(page, now, [box]);
    const differing = inPicture.filter((rgb, i) => rgb.some((level, c) => Math.abs(level - onScreen[i][c]) > 8)).length;
    assert.ok(differing < 20, `${differing} of ${inPicture.length} pixels of the knob differ`);
  });

  test('a later opening at its framing fetches it before the modules, shows it before the boot\'s long work and takes it away at its first frame', async () => {
    const opened = await openLater({ 'picture.png': png }, { picture: '640x880' });
    try {
      const requests = opened.served.requests;
      const asked = requests.indexOf('/picture.png');
      assert.ok(asked >= 0 && asked < requests.findIndex((r) => r.startsWith('/vendor/')), requests.join(' '));
      const shown = await opened.panel.page.evaluate(() => __picture);
      const marks = await revealMarks(opened.panel.page);
      assert.ok(shown.added !== null && shown.added < marks.boot, `shown at ${shown.added} ms, the boot done at ${marks.boot} ms`);
      assert.ok(shown.removed !== null && shown.removed >= marks.reveal, `taken away at ${shown.removed} ms, the reveal at ${marks.reveal} ms`);
      assert.equal(await opened.panel.page.locator('.kept-picture').count(), 0);
      assert.deepEqual(opened.panel.problems.pageErrors, []);
    } finally {
      await opened.close();
    }
  });

  for (const [what, made, extra, viewport] of [
    ['at another size', () => ({ 'picture.png': png }), { picture: '640x880' }, { width: 700, height: 880 }],
    ['with the curve view open, which moves the unit', () => ({ 'picture.png': png }), { picture: '640x880', curveOpen: true }, undefined],
    ['that is no image', () => ({ 'picture.png': Buffer.from('no picture at all') }), { picture: '640x880' }, undefined],
  ]) {
    test(`a kept picture ${what} is not shown, and the page opens as without one`, async () => {
      const opened = await openLater(made(), extra, viewport);
      try {
        assert.equal(await opened.panel.page.evaluate(() => __picture.added), null);
        assert.deepEqual(opened.panel.problems.pageErrors, []);
      } finally {
        await opened.close();
      }
    });
  }
});
