// Operating the panel in Chromium with the fake bridge: what the boot looks like on screen, knob
// drags, right-click learn, switch presses, typed values, the preset bar and browser, which
// canvases get repainted, the wheel, and what reaches the processor. One page in the hero framing
// for all of it; the tests run in order and build on each other's state (DRIVE ends the drag test
// at its bottom stop, the meter source stays on output).
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { screenPixels, screenPoint, sharedPanel } from '../test-support/harness.mjs';
import { CONTROLS, colX } from '../src/controls.js';

const STRINGS_SILK = { pre_in: 1, drive: 0, mix: 100, output: 0, eq_in: 1, lf_freq: 120, mid_freq: 1500, hf_freq: 8000,
  sat: 0, hpf: 20, lf_gain: 0, mid_gain: -1, hf_gain: 2, lf_q: 0.7, mid_q: 0.7, hf_q: 0.7 };
const SOFT_TICK = 2400;
const HARD_TICK = 3200;

// Keeps every band-pass filter the click sounds make; its frequency tells tick from clack. Also
// notes whether the canvas faces had loaded when the faceplate (the 1200-wide canvas) was first
// drawn.
function recordClicks() {
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (...args) {
    if (this.canvas.width === 1200 && window.__facesAtCreation === undefined) {
      window.__facesAtCreation = ['500 16px "IBM Plex Mono"', '400 16px "IBM Plex Mono"', '300 16px "IBM Plex Sans"']
        .every((f) => document.fonts.check(f));
    }
    return fill.apply(this, args);
  };
  window.__bands = [];
  const create = AudioContext.prototype.createBiquadFilter;
  AudioContext.prototype.createBiquadFilter = function () {
    const node = create.call(this);
    window.__bands.push(node);
    return node;
  };
}

let panel;
let page;

sharedPanel({ init: recordClicks }, (s) => { ({ panel, page } = s); });

// Everything sent to the processor from here on, but the undo history it keeps for the editor
// (edits.test.mjs checks that), and every click sound.
async function record() {
  const from = await page.evaluate(() => ({ sent: __test.emitted.length, bands: __bands.length }));
  return {
    sent: () => page.evaluate((n) => __test.emitted.slice(n).filter((e) => !(e.name === 'remember' && 'history' in e.payload))
      .map((e) => [e.name, e.payload]), from.sent),
    ticks: () => page.evaluate((n) => __bands.slice(n).filter((b) => b.type === 'bandpass').map((b) => b.frequency.value), from.bands),
  };
}

const readout = () => page.locator('#readoutVal').textContent();
const state = (id) => page.evaluate((i) => __BRV720__.CONTROLS.find((c) => c.id === i).lit, id);

// Knob caps stand 8 mm proud of the faceplate; switch fronts about 7 mm (3.9 for the small one),
// their lamps 3.85 mm (2.1).
const KNOB = { drive: [13, 53], mix: [13, 32], lf_q: [50.8, 95] };

// A screen box between two panel points (mm), through the page's camera.
async function box(x0, y0, x1, y1, h) {
  const a = await screenPoint(page, x0, y0, h);
  const b = await screenPoint(page, x1, y1, h);
  return { x: Math.min(a.x, b.x), y: Math.min(a.y, b.y), width: Math.abs(b.x - a.x), height: Math.abs(b.y - a.y) };
}

// Brand green (#20ea73, hue 145 degrees) as the lit, tone-mapped faceplate shows it: a clearly
// coloured pixel with green the strongest channel and a hue between yellow-green and cyan-green.
function brandGreen([r, g, b]) {
  const max = Math.max(r, g, b);
  const min = Math.min(r, g, b);
  if (g !== max || max - min < 60) return false;
  const hue = 120 + 60 * (b - r) / (max - min);
  return hue >= 120 && hue <= 160;
}

const redraws = () => page.evaluate(() => __BRV720__.redraws());
// Waits until the frame loop has nothing left to draw: every change asked for has been drawn.
const asleep = () => page.waitForFunction(() => __BRV720__.asleep());

describe('the panel as booted, on screen', () => {
  test('IN and EQ glow white, the unlit meter-source lamp is dark, every knob prints its value in green, no error box', async () => {
    const lamp = async (x, y, h) => {
      const at = await screenPoint(page, x, y, h);
      return { x: at.x - 1, y: at.y - 1, width: 3, height: 3 };
    };
    const knobs = CONTROLS.filter((c) => c.type === 'knob');
    // Value texts sit below their knob, baseline 9.3 mm below its centre (5.8 mm on a small knob).
    const valueBoxes = await Promise.all(knobs.map((c) => {
      const below = c.mini ? 5.8 : 9.3;
      const half = c.mini ? 3 : 5;
      return box(colX(c) - half, c.y - below + 2.2, colX(c) + half, c.y - below - 0.6, 0);
    }));
    const [preIn, eqIn, meterSrc, ...values] = await screenPixels(page, [
      await lamp(13, 95, 3.85), await lamp(38.1, 116, 3.85), await lamp(13, 106.5, 2.1), ...valueBoxes,
    ]);

    for (const [name, pixels] of [['IN', preIn], ['EQ', eqIn]]) {
      for (const px of pixels) {
        assert.ok(Math.min(...px) >= 150 && Math.max(...px) - Math.min(...px) <= 16, `${name} lamp pixel ${px}`);
      }
    }
    for (const px of meterSrc) assert.ok(Math.max(...px) <= 90, `meter-source lamp pixel ${px}`);
    knobs.forEach((c, i) => {
      const green = values[i].filter(brandGreen).length;
      assert.ok(green >= 20, `${c.id}: ${green} green pixels under the knob`);
    });
    assert.equal(await page.locator('#brv720-errbox').count(), 0);
    assert.deepEqual(panel.problems.pageErrors, []);
  });

  test('the faceplate was drawn at creation, and again only for the canvas faces that arrived after it', async () => {
    // Its texture's version: one upload for each drawing.
    const again = await page.evaluate(() => (__facesAtCreation ? 0 : 1));
    assert.equal((await redraws()).face, 1 + again);
  });

  test('a face only the page\'s text uses, arriving after the reveal, leaves the faceplate as drawn', async () => {
    const drawn = (await redraws()).face;
    const arrived = await page.evaluate(() => {
      const pageOnly = [...document.fonts].filter((f) => f.status === 'unloaded').map((f) => `${f.weight} ${f.family}`);
      return new Promise((resolve) => {
        document.fonts.addEventListener('loadingdone', () => resolve(pageOnly), { once: true });
        for (const f of document.fonts) if (f.status === 'unloaded') f.load();
      });
    });
    assert.deepEqual(arrived, ['400 IBM Plex Sans']);
    // The needle keeps the loop running here; a redraw would have come with the next frame.
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
    assert.equal((await redraws()).face, drawn);
  });
});

describe('the panel under the pointer, bridged', () => {
  test('a drag on DRIVE: gesture begin, one setParam per whole dB, gesture end; the stop ticks hard once', async () => {
    const rec = await record();
    const at = await screenPoint(page, ...KNOB.drive, 8);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    await page.mouse.move(at.x, at.y - 40, { steps: 8 }); // 5 px a move: up to +2.67 dB
    await page.mouse.move(at.x, at.y + 300, { steps: 34 }); // 10 px a move: past the bottom stop
    await page.mouse.up();

    const steps = [1, 2, 3, 2, 1, 0, ...Array.from({ length: 18 }, (_, i) => -1 - i)];
    assert.deepEqual(await rec.sent(), [
      ['gesture', { id: 'drive', begin: true }],
      ...steps.map((value) => ['setParam', { id: 'drive', value }]),
      ['gesture', { id: 'drive', begin: false }],
    ]);
    assert.deepEqual(await rec.ticks(), [...steps.slice(0, -1).map(() => SOFT_TICK), HARD_TICK]);
    assert.equal(await readout(), 'DRIVE  -18.0 dB');
  });

  test('a right-button press on a knob only arms MIDI learn, however the pointer moves while it is down', async () => {
    const rec = await record();
    const at = await screenPoint(page, ...KNOB.mix, 8);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down({ button: 'right' });
    await page.mouse.move(at.x, at.y - 60, { steps: 6 });
    await page.mouse.up({ button: 'right' });
    assert.deepEqual(await rec.sent(), [['midiLearn', { action: 'arm', id: 'mix' }]]);
    assert.equal(await readout(), 'MIX  MIDI LEARN - move a control...');
    assert.equal(await page.evaluate(() => __BRV720__.CONTROLS.find((c) => c.id === 'mix').p), 1);
  });

  test('"status" armed, then a report without payload, then bound: the readout names the controller', async () => {
    await page.evaluate(() => __test.deliver('status', { midiLearn: 'mix', midiMap: [] }));
    await page.evaluate(() => __test.deliver('status'));
    assert.equal(await readout(), 'MIX  MIDI LEARN - move a control...');
    await page.evaluate(() => __test.deliver('status', { midiLearn: '', midiMap: [{ cc: 7, id: 'drive' }, { cc: 21, id: 'mix' }] }));
    assert.equal(await readout(), 'MIX  -> MIDI CC 21');
  });

  test('a switch toggles when the press drifts 4 px but not 5; the meter source sends nothing', async () => {
    const press = async (x, y, h, drift) => {
      const at = await screenPoint(page, x, y, h);
      await page.mouse.move(at.x, at.y);
      await page.mouse.down();
      await page.mouse.move(at.x + drift, at.y);
      await page.mouse.up();
    };
    const rec = await record();
    await press(38.1, 116, 7, 4);
    assert.deepEqual(await rec.sent(), [['setParam', { id: 'eq_in', value: 0 }]]);
    assert.equal(await readout(), 'EQ  BYPASSED');
    await press(38.1, 116, 7, 5);
    assert.equal((await rec.sent()).length, 1);
    assert.equal(await state('eq_in'), false);

    await press(13, 106.5, 3.9, 0);
    assert.equal(await state('meter_src'), true);
    assert.equal((await rec.sent()).length, 1);
    assert.equal(await readout(), 'METER SOURCE  OUTPUT');
    assert.deepEqual(await rec.ticks(), [1100, 1500]); // EQ off, meter source on
  });

  test('typed values: a decimal comma is read, letters and Escape change nothing', async () => {
    const rec = await record();
    const box = page.locator('#valueEditInput');
    const at = await screenPoint(page, KNOB.lf_q[0], KNOB.lf_q[1] - 5.8, 0.6);
    const type = async (keys) => {
      await page.mouse.click(at.x, at.y);
      await box.waitFor();
      await page.keyboard.type(keys);
    };
    await type('abc');
    await page.keyboard.press('Enter');
    assert.equal(await box.isHidden(), true);
    await type('2');
    await page.keyboard.press('Escape');
    assert.equal(await box.isHidden(), true);
    assert.deepEqual(await rec.sent(), []);

    await page.mouse.click(at.x, at.y);
    assert.equal(await box.inputValue(), '0.70');
    await page.keyboard.type('1,5');
    await page.keyboard.press('Enter');
    assert.deepEqual(await rec.sent(), [
      ['gesture', { id: 'lf_q', begin: true }], ['setParam', { id: 'lf_q', value: 1.5 }], ['gesture', { id: 'lf_q', begin: false }],
    ]);
    assert.equal(await readout(), 'LF Q  1.50');
    assert.deepEqual(await rec.ticks(), []);
  });

  test('previous on a changed INIT applies "Strings Silk": its changes only, in one gesture; meter source untouched', async () => {
    assert.equal(await page.locator('#presetName').textContent(), 'INIT *');
    const rec = await record();
    await page.click('#presetPrev');
    assert.equal(await page.locator('#presetName').textContent(), 'Strings Silk');
    // DRIVE, EQ and LF Q were changed above; Strings Silk sets MID GAIN and HF GAIN.
    const changed = ['drive', 'eq_in', 'mid_gain', 'hf_gain', 'lf_q'];
    const sent = await rec.sent();
    assert.deepEqual(sent.map(([name, p]) => [name, p.id, p.begin]), [
      ...changed.map((id) => ['gesture', id, true]), ...changed.map((id) => ['setParam', id, undefined]),
      ...changed.map((id) => ['gesture', id, false])]);
    for (const [, { id, value }] of sent.filter(([name]) => name === 'setParam')) {
      assert.ok(Math.abs(value - STRINGS_SILK[id]) < 1e-9 * (1 + Math.abs(value)), `${id} ${value}`);
    }
    assert.equal(await state('meter_src'), true);
    assert.equal((await page.evaluate(() => __BRV720__.presets())).badgeTargetIdx, -1);
    await page.waitForFunction(() => Math.abs(__BRV720__.presets().badgeDisplayIdx + 1) <= 0.0008);
  });

  test('saving with an empty name saves "USER 51", listed by the folder as 52 / 52; Escape in the field cancels a save', async () => {
    const rec = await record();
    await page.click('#presetSave');
    assert.equal(await page.locator('#presetPrev').isHidden(), true);
    assert.equal(await page.locator('#presetNameInput').isVisible(), true);
    await page.click('#presetConfirm');
    assert.deepEqual(await rec.sent(), [['savePreset', { name: 'USER 51', group: 'User', overwrite: false }]]);
    assert.equal(await page.locator('#presetNameInput').isHidden(), true);
    // The folder answers with its list, which now holds the processor's settings under that name.
    const values = await page.evaluate(() => Object.fromEntries(__BRV720__.CONTROLS.filter((c) => c.id !== 'meter_src')
      .map((c) => [c.id, c.type === 'knob' ? (c.log ? c.min * (c.max / c.min) ** c.p : c.min + c.p * (c.max - c.min)) : Number(c.lit)])));
    await page.evaluate((v) => __test.deliver('presets', {
      presets: [{ name: 'USER 51', group: 'User', values: v }], unreadable: 0, action: 'savePreset', name: 'USER 51', result: 'done',
    }), values);
    assert.equal(await page.locator('#presetName').textContent(), 'USER 51');
    const saved = await page.evaluate(() => __BRV720__.presets());
    assert.equal(saved.names.length, 52);
    assert.equal(saved.presetIdx, 51);
    // The list grew under "Strings Silk" (50), where the badge stays; the new preset is one row on.
    assert.equal(saved.badgeTargetIdx, 51);

    await page.click('#presetSave');
    await page.keyboard.type('never kept');
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#presetNameInput').isHidden(), true);
    assert.equal(await page.locator('#presetSave').isVisible(), true);
    assert.equal((await page.evaluate(() => __BRV720__.presets())).names.length, 52);
    assert.deepEqual((await rec.sent()).map(([name]) => name), ['savePreset']);
  });

  test('the browser: tabs by group, a row applies its preset and stays open; Escape and the backdrop close it', async () => {
    await page.click('#presetBrowse');
    assert.deepEqual(await page.locator('#browserTabs button').allTextContents(),
      ['ALL', 'INIT', 'VOCAL', 'BUS & MIX', 'DRUMS', 'MASTERING', 'CREATIVE', 'INSTRUMENT', 'USER']);
    await page.click('#browserTabs >> text=VOCAL');
    assert.equal(await page.locator('#browserList .browser-row').count(), 10);
    await page.click('#browserList >> text=Warm Vox');
    assert.equal(await page.locator('#presetName').textContent(), 'Warm Vox');
    assert.equal(await page.locator('#browserList .current').textContent(), 'Warm VoxVOCAL');
    assert.equal(await page.locator('#browserOverlay').isVisible(), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#browserOverlay').isHidden(), true);

    await page.click('#presetBrowse');
    assert.equal(await page.locator('.browser-tab.active').textContent(), 'VOCAL'); // the tab is kept
    await page.mouse.click(4, 4);
    assert.equal(await page.locator('#browserOverlay').isHidden(), true);
  });

  test('"meter" with missing or non-numeric fields leaves the needle where the last level put it', async () => {
    await page.evaluate(() => __test.deliver('meter', { in: 1, out: 1 }));
    const settled = () => page.waitForFunction(() => {
      const vu = __BRV720__.vu();
      return vu.text === 'OUT  0.0' && Math.abs(vu.angle - (0.82 - 1.64 * 20 / 23)) < 2e-3 && Math.abs(vu.velocity) < 0.02;
    });
    await settled();
    for (const bad of [{ in: 'loud', out: null }, {}, null, { out: Number.NaN }]) {
      await page.evaluate((m) => __test.deliver('meter', m), bad);
    }
    await page.evaluate(() => new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r))));
    await settled();
    assert.deepEqual(await page.evaluate(() => __BRV720__.meter()), { liveMeterIn: 1, liveMeterOut: 1 });
  });

  test('any number of faceplate marks within one frame cost one redraw, and none follows without a mark', async () => {
    const from = await page.evaluate(() => {
      const at = __BRV720__.redraws();
      document.getElementById('presetNext').click();
      document.getElementById('presetPrev').click();
      // Last, so that a printed value differs from the one shown before.
      for (const value of [2, 4, 6.5]) __test.deliver('params', [{ id: 'sat', value }]);
      return at;
    });
    await asleep();
    assert.equal((await redraws()).face, from.face + 1);
  });

  test('the VU readout and the badge are repainted while what they show changes, and not at rest', async () => {
    const from = await page.evaluate(() => {
      __test.deliver('meter', { in: 1, out: 1 });
      document.getElementById('presetNext').click();
      return __BRV720__.redraws();
    });
    await page.waitForFunction(() => {
      const p = __BRV720__.presets();
      return Math.abs(p.badgeTargetIdx - p.badgeDisplayIdx) <= 0.0008 && / 0\.0$/.test(__BRV720__.vu().text);
    });
    const rest = await redraws();
    assert.ok(rest.badge > from.badge + 1, `badge repainted ${rest.badge - from.badge} times while it scrolled`);
    await asleep();
    const still = await redraws();
    assert.deepEqual([still.vu, still.badge], [rest.vu, rest.badge]);

    await page.evaluate(() => __test.deliver('meter', { in: 0.5, out: 0.5 }));
    await page.waitForFunction(() => __BRV720__.vu().text.endsWith('-20.0'));
    await asleep();
    const moved = await redraws();
    assert.deepEqual([moved.vu, moved.badge], [rest.vu + 1, rest.badge]);
  });

  test('the wheel on a dB knob at its stop still ticks and resends; over empty space it sends nothing', async () => {
    const rec = await record();
    await page.evaluate(() => __test.deliver('params', [{ id: 'drive', value: -18 }]));
    const sentBefore = await page.evaluate(() => __test.emitted.length);
    // Empty space first: events are handled in order, so once DRIVE's send arrives that wheel is done.
    await page.mouse.move(6, 300);
    await page.mouse.wheel(0, -120);
    const at = await screenPoint(page, ...KNOB.drive, 8);
    await page.mouse.move(at.x, at.y);
    await page.mouse.wheel(0, 120);
    await page.waitForFunction((n) => __test.emitted.length > n, sentBefore);
    assert.deepEqual(await rec.sent(), [['setParam', { id: 'drive', value: -18 }]]);
    assert.deepEqual(await rec.ticks(), [SOFT_TICK]);
    assert.equal(await readout(), 'DRIVE  -18.0 dB');
  });

  test('HQ in the preset bar sends the quality, shows what the processor reports, and no preset touches it', async () => {
    const rec = await record();
    const pressed = () => page.evaluate(() => [__BRV720__.hq(), document.getElementById('qualityHq').getAttribute('aria-pressed')]);
    assert.deepEqual(await pressed(), [false, 'false']);
    await page.click('#qualityHq');
    assert.deepEqual(await pressed(), [true, 'true']);
    await page.click('#qualityHq');
    assert.deepEqual(await pressed(), [false, 'false']);
    assert.deepEqual(await rec.sent(), [['setParam', { id: 'quality', value: 1 }], ['setParam', { id: 'quality', value: 0 }]]);

    const quiet = await record();
    await page.evaluate(() => __test.deliver('params', [{ id: 'quality', value: 1 }]));
    assert.deepEqual(await pressed(), [true, 'true']);
    await page.click('#presetNext');
    assert.deepEqual(await pressed(), [true, 'true']);
    assert.ok((await quiet.sent()).every(([, payload]) => payload?.id !== 'quality'));
  });
});
