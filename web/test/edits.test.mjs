// Undo, redo, A/B compare and the AUTO switch in Chromium: first in the bare page, as the tests
// open it without a bridge, then with the fake bridge, where what reaches the processor is
// checked. The tests of each part run in order on one page and build on each other's state.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { screenPoint, sharedPanel } from '../test-support/harness.mjs';

const DRIVE = [13, 53, 8];
const EQ = [38.1, 116, 7];
const MIX = [13, 32, 8];

// Every setting's knob position or switch state, as the page holds it.
const settings = (page) => page.evaluate(() => Object.fromEntries(__BRV720__.CONTROLS.filter((c) => c.setting)
  .map((c) => [c.id, c.type === 'knob' ? Number(c.p.toFixed(6)) : c.lit])));
const dimmed = (page) => page.evaluate(() => ['undo', 'redo'].map((id) => {
  const b = document.getElementById(id);
  return b.disabled && getComputedStyle(b).opacity < 0.5;
}));
const abLabels = (page) => page.evaluate(() => ['abToggle', 'abCopy'].map((id) => document.getElementById(id).textContent));
const autoPressed = (page) => page.getAttribute('#autoGain', 'aria-pressed');

async function press(page, [x, y, h]) {
  const at = await screenPoint(page, x, y, h);
  await page.mouse.click(at.x, at.y);
}

async function dragUp(page, [x, y, h], px) {
  const at = await screenPoint(page, x, y, h);
  await page.mouse.move(at.x, at.y);
  await page.mouse.down();
  await page.mouse.move(at.x, at.y - px, { steps: 6 });
  await page.mouse.up();
}

describe('the bare page', () => {
  let page;
  sharedPanel({ bridge: null }, (s) => { page = s.page; });

  test('a drag, a switch and AUTO are a step each: Ctrl+Z puts them back, Ctrl+Shift+Z, Ctrl+Y and REDO do them again; the buttons dim with nothing to do', async () => {
    const start = await settings(page);
    assert.deepEqual(await dimmed(page), [true, true]);
    await dragUp(page, DRIVE, 45);
    await press(page, EQ);
    await page.click('#autoGain');
    const changed = await settings(page);
    assert.ok(changed.drive > start.drive);
    assert.deepEqual([changed.eq_in, changed.auto_gain, await autoPressed(page)], [false, true, 'true']);
    assert.deepEqual(await dimmed(page), [false, true]);

    const steps = [];
    for (let i = 0; i < 3; i++) {
      await page.keyboard.press('Control+z');
      steps.push(await settings(page));
    }
    assert.deepEqual(steps, [{ ...changed, auto_gain: false }, { ...changed, auto_gain: false, eq_in: true }, start]);
    assert.equal(await autoPressed(page), 'false');
    assert.deepEqual(await dimmed(page), [true, false]);
    await page.keyboard.press('Control+z'); // nothing left: no change
    assert.deepEqual(await settings(page), start);

    await page.keyboard.press('Control+Shift+z');
    await page.keyboard.press('Control+y');
    assert.deepEqual(await settings(page), { ...changed, auto_gain: false });
    await page.click('#redo');
    assert.deepEqual(await settings(page), changed);
    assert.deepEqual(await dimmed(page), [false, true]);

    // A new change after an undo leaves nothing to redo.
    await page.click('#undo');
    assert.deepEqual(await dimmed(page), [false, false]);
    const mix = await screenPoint(page, ...MIX);
    await page.mouse.move(mix.x, mix.y);
    await page.mouse.wheel(0, 120);
    await page.waitForFunction(() => document.getElementById('redo').disabled);
  });

  test('in the value box Ctrl+Z is the field\'s own', async () => {
    const before = await settings(page);
    const text = await screenPoint(page, 13, 53 - 9.3, 0.6);
    await page.mouse.click(text.x, text.y);
    await page.locator('#valueEditInput').waitFor();
    await page.keyboard.type('5');
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Escape');
    assert.deepEqual(await settings(page), before);
  });

  test('A/B: the toggle brings the other side and back; copy makes both sides the same', async () => {
    const a = await settings(page);
    assert.deepEqual(await abLabels(page), ['A', 'A→B']);
    await page.click('#abToggle');
    const b = await settings(page);
    assert.notDeepEqual(b, a); // B still holds the settings the page opened with
    assert.deepEqual(await abLabels(page), ['B', 'B→A']);
    await page.click('#abToggle');
    assert.deepEqual(await settings(page), a);
    assert.deepEqual(await abLabels(page), ['A', 'A→B']);

    await page.click('#abCopy');
    await page.click('#abToggle');
    assert.deepEqual(await settings(page), a);
    assert.deepEqual(await abLabels(page), ['B', 'B→A']);
    // Undoing the switch and the copy gives B its own settings back.
    await page.keyboard.press('Control+z');
    await page.keyboard.press('Control+z');
    await page.click('#abToggle');
    assert.deepEqual(await settings(page), b);
  });
});

describe('with the bridge', () => {
  const DEFAULTS = { pre_in: 1, drive: 0, mix: 100, output: 0, eq_in: 1, hpf: 20, lf_freq: 120, lf_gain: 0, lf_q: 0.7,
    mid_freq: 1500, mid_gain: 0, mid_q: 0.7, hf_freq: 8000, hf_gain: 0, hf_q: 0.7, sat: 0, auto_gain: 0 };
  // Settings no preset holds, with B apart from A in DRIVE and AUTO; a history of one good step
  // among bad ones.
  const LIVE = { ...DEFAULTS, sat: 2.3, mid_gain: -1.7 };
  const B = { ...LIVE, drive: 6, auto_gain: 1 };
  const SAT_STEP = { changes: [{ id: 'sat', before: 0, after: 2.3 }] };
  const boot = {
    params: Object.entries(LIVE).map(([id, value]) => ({ id, value })),
    ab: { live: 'A', other: B },
    history: { undo: [SAT_STEP, 'junk', { changes: [{ id: 'no_such', before: 0, after: 1 }] }, { changes: 5 }], redo: 'bad' },
  };
  let page;
  sharedPanel({ bridge: { initialisationData: { brv720: [boot] } } }, (s) => { page = s.page; });

  async function record() {
    const from = await page.evaluate(() => __test.emitted.length);
    return () => page.evaluate((n) => __test.emitted.slice(n).map((e) => [e.name, e.payload]), from);
  }
  const round = (values) => Object.fromEntries(Object.entries(values).map(([id, v]) => [id, Number(v.toFixed(6))]));
  // Each event as [name, what it is about, its flag or value]: the values to six places.
  const names = (sent) => sent.map(([name, p]) => {
    const v = p.begin ?? p.value;
    return [name, p.id ?? p.live ?? Object.keys(p).join(), typeof v === 'number' ? Number(v.toFixed(6)) : v];
  });

  test('opening takes the A/B record and the history handed back and sends neither back', async () => {
    assert.deepEqual(await abLabels(page), ['A', 'A→B']);
    assert.deepEqual(await dimmed(page), [false, true]);
    assert.deepEqual(await page.evaluate(() => __BRV720__.edits().undo), [SAT_STEP]);
    assert.deepEqual(await page.evaluate(() => __test.emitted.map((e) => [e.name, e.payload])),
      [['listPresets', {}], ['ready', {}], ['remember', { tourSeen: true }]]);
  });

  test('switching sides sends DRIVE and AUTO only, in one gesture, then the record; undo sends one gesture round back', async () => {
    let sent = await record();
    await page.click('#abToggle');
    const toB = await sent();
    assert.deepEqual(names(toB), [
      ['gesture', 'drive', true], ['gesture', 'auto_gain', true], ['setParam', 'drive', 6], ['setParam', 'auto_gain', 1],
      ['gesture', 'drive', false], ['gesture', 'auto_gain', false], ['ab', 'B', undefined], ['remember', 'history', undefined],
    ]);
    assert.deepEqual(round(toB[6][1].other), LIVE);
    assert.equal(toB[7][1].history.undo.length, 2);

    sent = await record();
    await page.keyboard.press('Control+z');
    const back = await sent();
    assert.deepEqual(names(back), [
      ['gesture', 'drive', true], ['gesture', 'auto_gain', true], ['setParam', 'drive', 0], ['setParam', 'auto_gain', 0],
      ['gesture', 'drive', false], ['gesture', 'auto_gain', false], ['ab', 'A', undefined], ['remember', 'history', undefined],
    ]);
    assert.deepEqual(round(back[6][1].other), B);
    assert.deepEqual(back[7][1].history.redo.length, 1);
    await page.click('#redo');
    assert.deepEqual(await abLabels(page), ['B', 'B→A']);
  });

  test('undo leaves alone a setting the processor moved since: the host\'s change is no step', async () => {
    // B's settings match no preset, so the next one is the first: INIT sets DRIVE, MID GAIN and
    // SAT back and leaves AUTO as it is.
    await page.click('#presetNext');
    assert.equal(await page.locator('#presetName').textContent(), 'INIT');
    assert.equal(await autoPressed(page), 'true');
    await page.evaluate(() => __test.deliver('params', [{ id: 'drive', value: 3 }]));
    const sent = await record();
    await page.keyboard.press('Control+z');
    assert.deepEqual(names(await sent()), [
      ['gesture', 'sat', true], ['gesture', 'mid_gain', true], ['setParam', 'sat', 2.3], ['setParam', 'mid_gain', -1.7],
      ['gesture', 'sat', false], ['gesture', 'mid_gain', false], ['remember', 'history', undefined],
    ]);
    assert.equal((await settings(page)).drive, Number((21 / 36).toFixed(6))); // still at 3 dB
  });

  test('AUTO: a click is sent in a gesture, the processor\'s value lights it, a right-click arms MIDI learn; HQ is no step', async () => {
    let sent = await record();
    await page.click('#autoGain');
    assert.equal(await autoPressed(page), 'false');
    assert.deepEqual(names(await sent()), [
      ['gesture', 'auto_gain', true], ['setParam', 'auto_gain', 0], ['gesture', 'auto_gain', false], ['remember', 'history', undefined],
    ]);
    sent = await record();
    await page.evaluate(() => __test.deliver('params', [{ id: 'auto_gain', value: 1 }]));
    assert.equal(await autoPressed(page), 'true');
    await page.click('#autoGain', { button: 'right' });
    assert.equal(await page.locator('#readoutVal').textContent(), 'AUTO  MIDI LEARN - move a control...');
    await page.keyboard.press('Escape');
    await page.click('#qualityHq');
    assert.deepEqual(await sent(), [
      ['midiLearn', { action: 'arm', id: 'auto_gain' }], ['midiLearn', { action: 'cancel', id: '' }], ['setParam', { id: 'quality', value: 1 }],
    ]);
  });

  test('a record the processor sends is taken as it is, and not sent back; a malformed one is ignored', async () => {
    const sent = await record();
    await page.evaluate((other) => __test.deliver('ab', { live: 'B', other }), DEFAULTS);
    assert.deepEqual(await abLabels(page), ['B', 'B→A']);
    for (const bad of [{ live: 'C', other: {} }, null, { live: 'A' }]) await page.evaluate((p) => __test.deliver('ab', p), bad);
    assert.deepEqual(await abLabels(page), ['B', 'B→A']);
    assert.deepEqual(await sent(), []);
    // The record taken is the one the next switch uses.
    await page.click('#abToggle');
    const s = await settings(page);
    assert.deepEqual([s.drive, s.sat, s.auto_gain], [0.5, 0, false]);
  });
});
