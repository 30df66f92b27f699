// What hands expect of the panel, in Chromium with the fake bridge: a release after a drag is no
// click, the wheel turns knobs and never zooms over them, double-click resets, Shift or Ctrl is
// fine, every control answers the keyboard and is described to assistive technology, and MIDI
// learn can be cancelled and forgotten whatever order the processor's reports come in. One page
// in the hero framing; the tests run in order.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { screenPixels, screenPoint, sharedPanel } from '../test-support/harness.mjs';

let page;

sharedPanel({}, (s) => { page = s.page; });

// What is sent from here on, but the undo history the processor keeps for the editor
// (edits.test.mjs checks that).
async function record() {
  const from = await page.evaluate(() => __test.emitted.length);
  return () => page.evaluate((n) => __test.emitted.slice(n).filter((e) => !(e.name === 'remember' && 'history' in e.payload))
    .map((e) => [e.name, e.payload]), from);
}
const setParamValues = (sent, id) => sent.filter(([name, p]) => name === 'setParam' && p.id === id).map(([, p]) => p.value);
const value = (id) => page.evaluate((i) => {
  const c = __BRV720__.CONTROLS.find((k) => k.id === i);
  return c.type === 'knob' ? (c.log ? c.min * (c.max / c.min) ** c.p : c.min + c.p * (c.max - c.min)) : c.lit;
}, id);
const readout = () => page.locator('#readoutVal').textContent();
const near = (a, b, tol, msg) => assert.ok(Math.abs(a - b) <= tol, `${msg}: ${a} vs ${b}`);
const frames = (n) => page.evaluate((k) => new Promise((resolve) => {
  const step = (left) => (left ? requestAnimationFrame(() => step(left - 1)) : resolve());
  step(k);
}), n);
const cameraDistance = () => page.evaluate(() => __BRV720__.camera.position.distanceTo(__BRV720__.controls.target));
const deliver = (name, payload) => page.evaluate(([n, p]) => __test.deliver(n, p), [name, payload]);

const DRIVE = [13, 53];
const MIX = [13, 32];
const DRIVE_VALUE = [13, 53 - 9.3];

describe('the pointer', () => {
  test('a drag released over a value text opens no value box; a click there still does', async () => {
    const rec = await record();
    const knob = await screenPoint(page, ...DRIVE, 8);
    const text = await screenPoint(page, ...DRIVE_VALUE, 0.6);
    await page.mouse.move(knob.x, knob.y);
    await page.mouse.down();
    await page.mouse.move(text.x, text.y, { steps: 6 });
    await page.mouse.up();
    await frames(2);
    assert.equal(await page.locator('#valueEditInput').isHidden(), true);
    assert.ok(setParamValues(await rec(), 'drive').length > 0);
    await page.mouse.click(text.x, text.y);
    await page.locator('#valueEditInput').waitFor();
    await page.keyboard.press('Escape');
  });

  test('double-click on a knob: back to its default in one gesture; on its value text: the value box', async () => {
    const rec = await record();
    const knob = await screenPoint(page, ...DRIVE, 8);
    await page.mouse.dblclick(knob.x, knob.y);
    assert.deepEqual(await rec(), [
      ['gesture', { id: 'drive', begin: true }], ['setParam', { id: 'drive', value: 0 }], ['gesture', { id: 'drive', begin: false }],
    ]);
    const text = await screenPoint(page, ...DRIVE_VALUE, 0.6);
    await page.mouse.dblclick(text.x, text.y);
    await page.locator('#valueEditInput').waitFor();
    assert.equal(await page.locator('#valueEditInput').inputValue(), '0.0');
    await page.keyboard.press('Escape');
  });

  test('Shift while dragging: a dB knob moves in tenths, ten times slower', async () => {
    const rec = await record();
    const knob = await screenPoint(page, ...DRIVE, 8);
    await page.mouse.move(knob.x, knob.y);
    await page.keyboard.down('Shift');
    await page.mouse.down();
    await page.mouse.move(knob.x, knob.y - 30, { steps: 10 });
    await page.mouse.up();
    await page.keyboard.up('Shift');
    const sent = await rec();
    assert.deepEqual(setParamValues(sent, 'drive').map((v) => Number(v.toFixed(6))), [0.1, 0.2]);
    assert.deepEqual(sent.filter(([name]) => name === 'gesture').map(([, p]) => p.begin), [true, false]);
  });

  test('the wheel over a knob turns it and never zooms: a dB knob by detents, a continuous one by 1/100 of its travel; Shift is fine', async () => {
    await deliver('params', [{ id: 'drive', value: 0 }, { id: 'mix', value: 50 }]);
    const distance = await cameraDistance();
    const wheel = async ([x, y], fine) => {
      const at = await screenPoint(page, x, y, 8);
      await page.mouse.move(at.x, at.y);
      if (fine) await page.keyboard.down('Shift');
      await page.mouse.wheel(0, -120);
      if (fine) await page.keyboard.up('Shift');
    };
    await wheel(MIX, false);
    await page.waitForFunction(() => __test.emitted.some((e) => e.name === 'setParam' && e.payload.id === 'mix'));
    near(await value('mix'), 51, 1e-9, 'mix after a notch');
    await wheel(MIX, true);
    await wheel(DRIVE, false);
    await wheel(DRIVE, true);
    await page.waitForFunction(() => __test.emitted.filter((e) => e.name === 'setParam' && e.payload.id === 'drive').length >= 2);
    near(await value('mix'), 51.1, 1e-9, 'mix after a fine notch');
    near(await value('drive'), 1.1, 1e-9, 'drive after a notch and a fine notch');
    await frames(4);
    near(await cameraDistance(), distance, 1e-6, 'camera distance');
  });
});

describe('the keyboard and assistive technology', () => {
  test('Tab reaches the preset bar, then every control in table order, each a labelled slider or switch with its value text', async () => {
    await page.evaluate(() => document.activeElement?.blur());
    const order = [];
    for (let i = 0; i < 28; i++) {
      await page.keyboard.press('Tab');
      order.push(await page.evaluate(() => {
        const el = document.activeElement;
        return el.id;
      }));
    }
    // Nothing has been undone, so REDO is disabled and takes no focus; AUTO follows HQ.
    assert.deepEqual(order, ['presetPrev', 'presetNext', 'presetSave', 'presetBrowse', 'undo', 'abToggle', 'abCopy', 'qualityHq', 'autoGain', 'clickMute', 'curveToggle',
      ...['pre_in', 'drive', 'mix', 'output', 'meter_src', 'eq_in', 'lf_freq', 'mid_freq', 'hf_freq', 'sat', 'hpf',
        'lf_gain', 'mid_gain', 'hf_gain', 'lf_q', 'mid_q', 'hf_q'].map((id) => `control-${id}`)]);
    const described = await page.evaluate(() => ['control-pre_in', 'control-drive', 'control-lf_freq'].map((id) => {
      const el = document.getElementById(id);
      return ['role', 'aria-label', 'aria-checked', 'aria-valuetext', 'aria-valuenow', 'aria-valuemin', 'aria-valuemax'].map((a) => el.getAttribute(a));
    }));
    assert.deepEqual(described, [
      ['switch', 'IN', 'true', 'engaged', null, null, null],
      ['slider', 'DRIVE', null, '+1.1 dB', '1.1', '-18', '18'],
      ['slider', 'LF FREQ', null, '120 Hz', '120', '40', '700'],
    ]);
  });

  test('keys on a focused knob: arrows step (Shift: fine), Page Up/Down by ten, Home/End to the ends; each press one gesture', async () => {
    await page.focus('#control-drive');
    const rec = await record();
    for (const key of ['ArrowUp', 'Shift+ArrowDown', 'PageDown', 'Home', 'End', 'ArrowRight']) await page.keyboard.press(key);
    const sent = await rec();
    assert.deepEqual(setParamValues(sent, 'drive').map((v) => Number(v.toFixed(6))), [2, 1.9, -8, -18, 18, 18]);
    assert.deepEqual(sent.filter(([name]) => name === 'gesture').map(([, p]) => p.begin), Array(6).fill([true, false]).flat());
    await frames(2);
    assert.equal(await page.getAttribute('#control-drive', 'aria-valuetext'), '+18.0 dB');
    assert.equal(await readout(), 'DRIVE  +18.0 dB');
  });

  test('the focused control shows a ring on the unit', async () => {
    const green = async () => {
      const top = await screenPoint(page, 13, 53 + 6.45, 0.25);
      const [px] = await screenPixels(page, [{ x: top.x - 12, y: top.y - 3, width: 24, height: 6 }]);
      return px.filter(([r, g, b]) => g > 120 && g > r + 50 && g > b + 20).length;
    };
    await page.focus('#control-drive');
    await frames(3);
    const focused = await green();
    await page.focus('#control-mix');
    await frames(3);
    const elsewhere = await green();
    assert.ok(focused >= 10 && elsewhere <= 2, `green pixels above DRIVE: ${focused} focused, ${elsewhere} not`);
  });

  test('Space or Enter toggles a focused switch; keys the page does not use stay with the host', async () => {
    await page.evaluate(() => {
      window.__unprevented = [];
      window.addEventListener('keydown', (e) => { if (!e.defaultPrevented) __unprevented.push(e.key); });
    });
    await page.focus('#control-pre_in');
    const rec = await record();
    await page.keyboard.press('Space');
    await page.keyboard.press('Enter');
    await page.keyboard.press('x');
    await page.focus('#control-drive');
    await page.keyboard.press('Space');
    assert.deepEqual(setParamValues(await rec(), 'pre_in'), [0, 1]);
    assert.deepEqual(await page.evaluate(() => __unprevented), ['x', ' ']);
    await frames(2);
    // The description follows on the next frame drawn, which a loaded machine may be slow to draw.
    await page.waitForFunction(() => document.querySelector('#control-pre_in').getAttribute('aria-checked') === 'true',
      null, { timeout: 10000 }).catch(() => {});
    assert.equal(await page.getAttribute('#control-pre_in', 'aria-checked'), 'true');
  });

  test('a preset button clicked with the mouse keeps no focus, so Space does not step the presets again', async () => {
    await page.evaluate(() => document.activeElement?.blur());
    await page.click('#presetNext');
    const name = await page.locator('#presetName').textContent();
    await page.keyboard.press('Space');
    await frames(2);
    assert.equal(await page.locator('#presetName').textContent(), name);
    assert.equal(await page.evaluate(() => document.activeElement === document.body), true);
  });
});

describe('MIDI learn from the panel', () => {
  const rightClick = async ([x, y], h) => {
    const at = await screenPoint(page, x, y, h);
    await page.mouse.click(at.x, at.y, { button: 'right' });
  };
  const actions = () => page.locator('#readoutActions button').allTextContents();

  test('a switch can be learned; "Cancel learn" in the readout and Escape cancel an armed learn', async () => {
    const rec = await record();
    await rightClick([38.1, 116], 7);
    assert.equal(await readout(), 'EQ  MIDI LEARN - move a control...');
    assert.deepEqual(await actions(), ['Cancel learn']);
    await page.click('#readoutActions >> text=Cancel learn');
    assert.equal(await readout(), 'EQ  MIDI learn cancelled');
    await rightClick(MIX, 8);
    await page.keyboard.press('Escape');
    assert.equal(await readout(), 'MIX  MIDI learn cancelled');
    assert.deepEqual((await rec()).filter(([name]) => name === 'midiLearn'), [
      ['midiLearn', { action: 'arm', id: 'eq_in' }], ['midiLearn', { action: 'cancel', id: '' }],
      ['midiLearn', { action: 'arm', id: 'mix' }], ['midiLearn', { action: 'cancel', id: '' }],
    ]);
  });

  test('the prompt clears on the result in every order: bound between two reports, or after a report from before the request', async () => {
    await rightClick(MIX, 8);
    await deliver('status', { midiLearn: '', midiMap: [{ cc: 21, id: 'mix' }] });
    assert.equal(await readout(), 'MIX  -> MIDI CC 21');

    await rightClick(DRIVE, 8);
    await deliver('status', { midiLearn: '', midiMap: [{ cc: 21, id: 'mix' }] }); // sent before the request arrived
    assert.equal(await readout(), 'DRIVE  MIDI LEARN - move a control...');
    await deliver('status', { midiLearn: 'drive', midiMap: [{ cc: 21, id: 'mix' }] });
    await deliver('status', { midiLearn: '', midiMap: [{ cc: 21, id: 'mix' }, { cc: 7, id: 'drive' }] });
    assert.equal(await readout(), 'DRIVE  -> MIDI CC 7');
  });

  test('a bound control offers "Forget MIDI CC n", which clears its binding', async () => {
    const rec = await record();
    await rightClick(MIX, 8);
    assert.deepEqual(await actions(), ['Cancel learn', 'Forget MIDI CC 21']);
    await page.click('#readoutActions >> text=Forget MIDI CC 21');
    assert.equal(await readout(), 'MIX  MIDI CC 21 forgotten');
    assert.deepEqual((await rec()).filter(([name]) => name === 'midiLearn'), [
      ['midiLearn', { action: 'arm', id: 'mix' }], ['midiLearn', { action: 'cancel', id: '' }], ['midiLearn', { action: 'clear', id: 'mix' }],
    ]);
  });
});

// Last: it moves the camera.
test('the wheel over empty space still zooms', async () => {
  const distance = await cameraDistance();
  await page.mouse.move(6, 300);
  await page.mouse.wheel(0, 240);
  await page.waitForFunction((d) => Math.abs(__BRV720__.camera.position.distanceTo(__BRV720__.controls.target) - d) > 1, distance);
});
