// The user's presets in Chromium with the fake bridge standing in for the native side's folder:
// the list it answers with, saving, the question before an overwrite, renaming, deleting and the
// count of files it could not read. The tests run in order on one page and build on each other's
// list; each answer is delivered by hand, as the folder would send it.
import { describe, test } from 'node:test';
import assert from 'node:assert/strict';
import { sharedPanel } from '../test-support/harness.mjs';

// Every text drawn on a 512-wide canvas (the badge).
function recordBadgeText() {
  window.__badgeText = [];
  const fill = CanvasRenderingContext2D.prototype.fillText;
  CanvasRenderingContext2D.prototype.fillText = function (text, ...rest) {
    if (this.canvas.width === 512) window.__badgeText.push(text);
    return fill.call(this, text, ...rest);
  };
}

// The folder's entries, values in their own units as the native side lists them.
const DEFAULTS = { pre_in: 1, drive: 0, mix: 100, output: 0, eq_in: 1, hpf: 20, lf_freq: 120, lf_gain: 0, lf_q: 0.7,
  mid_freq: 1500, mid_gain: 0, mid_q: 0.7, hf_freq: 8000, hf_gain: 0, hf_q: 0.7, sat: 0 };
const entry = (name, values) => ({ name, group: 'User', values: { ...DEFAULTS, ...values } });
const A_TAKE = entry('A TAKE', { drive: 9, eq_in: 0 });
const MY_TAKE = entry('MY TAKE', { sat: 6, hpf: 80 });

let panel;
let page;

sharedPanel({ init: recordBadgeText }, (s) => { ({ panel, page } = s); });

async function record() {
  const from = await page.evaluate(() => __test.emitted.length);
  return () => page.evaluate((n) => __test.emitted.slice(n).map((e) => [e.name, e.payload]), from);
}

// The folder's answer: its list after the change, and what became of the change.
const answer = (presets, { action = 'listPresets', name = '', result = 'done', unreadable = 0 } = {}) => page.evaluate(
  (a) => __test.deliver('presets', a), { presets, unreadable, action, name, result });

const nameBox = () => page.locator('#presetName').textContent();
const rows = () => page.locator('#browserList .browser-row').allTextContents();
const askBox = () => page.locator('#presetAsk');
const footer = () => page.evaluate(() => __badgeText.filter((t) => t.startsWith('PRESET  ')).at(-1));

describe('the user\'s presets, kept by the native side', () => {
  test('the list asked for at opening joins the factory presets: the bar, the badge and its count include it', async () => {
    assert.deepEqual(await page.evaluate(() => __test.emitted.map((e) => e.name)), ['listPresets', 'ready', 'remember']);
    await answer([A_TAKE, MY_TAKE]);
    const state = await page.evaluate(() => __BRV720__.presets());
    assert.deepEqual(state.names.slice(-3), ['Strings Silk', 'A TAKE', 'MY TAKE']);
    assert.equal(await nameBox(), 'INIT');
    assert.equal(await footer(), 'PRESET  1 / 53');

    // Previous from INIT goes round to the last user preset, one row back; it sets every value.
    const sent = await record();
    await page.click('#presetPrev');
    assert.equal(await nameBox(), 'MY TAKE');
    assert.deepEqual((await sent()).filter(([n]) => n === 'setParam').map(([, p]) => [p.id, Math.round(p.value)]),
      [['sat', 6], ['hpf', 80]]);
    assert.equal((await page.evaluate(() => __BRV720__.presets())).badgeTargetIdx, -1);
    await page.waitForFunction(() => Math.abs(__BRV720__.presets().badgeDisplayIdx + 1) <= 0.0008);
    assert.equal(await footer(), 'PRESET  53 / 53');
  });

  test('the browser asks again when it opens; its USER tab lists them with rename and delete; unread files are counted', async () => {
    const sent = await record();
    await page.click('#presetBrowse');
    assert.deepEqual(await sent(), [['listPresets', {}]]);
    assert.equal(await page.locator('#browserNote').isHidden(), true);
    // Other instances saved two meanwhile, and two files are damaged.
    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), MY_TAKE, entry('ZED', { output: -6 })], { unreadable: 2 });
    assert.equal(await page.locator('#browserNote').textContent(), '2 FILES IN THE PRESET FOLDER COULD NOT BE READ');
    // Still current, now one further down the list and no longer the last: the badge shows it
    // where it now stands, without scrolling.
    assert.equal(await nameBox(), 'MY TAKE');
    assert.equal((await page.evaluate(() => __BRV720__.presets())).presetIdx, 53);
    assert.equal(await footer(), 'PRESET  54 / 55');
    await page.click('#browserTabs >> text=USER');
    assert.deepEqual(await rows(), ['A TAKERENAMEDELETEUSER', 'B SIDERENAMEDELETEUSER', 'MY TAKERENAMEDELETEUSER', 'ZEDRENAMEDELETEUSER']);
    assert.equal(await page.locator('#browserList .current').textContent(), 'MY TAKERENAMEDELETEUSER');
    await page.click('#browserTabs >> text=VOCAL');
    assert.equal(await page.locator('#browserList .browser-action').count(), 0); // factory rows have none

    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), MY_TAKE]);
    assert.equal(await page.locator('#browserNote').isHidden(), true);
    await page.click('#browserTabs >> text=USER');
    await page.click('#browserList >> text=A TAKE');
    assert.equal(await nameBox(), 'A TAKE');
    assert.equal(await page.locator('#browserOverlay').isVisible(), true);
    await page.keyboard.press('Escape');
    assert.equal(await page.locator('#browserOverlay').isHidden(), true);
  });

  test('saving a name the folder holds asks before it replaces it; no keeps it, yes saves over it', async () => {
    const sent = await record();
    for (const replace of [false, true]) {
      await page.click('#presetSave');
      await page.keyboard.type('my take');
      await page.keyboard.press('Enter');
      await answer([A_TAKE, entry('B SIDE', { mix: 50 }), MY_TAKE], { action: 'savePreset', name: 'MY TAKE', result: 'exists' });
      assert.equal(await askBox().isVisible(), true);
      assert.equal(await page.locator('#presetAskText').textContent(), 'REPLACE THE PRESET “MY TAKE”?');
      if (replace) await page.click('#presetAskYes');
      else await page.click('#presetAskNo');
      assert.equal(await askBox().isHidden(), true);
    }
    assert.deepEqual(await sent(), [
      ['savePreset', { name: 'MY TAKE', group: 'User', overwrite: false }],
      ['savePreset', { name: 'MY TAKE', group: 'User', overwrite: false }],
      ['savePreset', { name: 'MY TAKE', group: 'User', overwrite: true }],
    ]);
    // The folder now holds the controls' settings (A TAKE's) under that name, which becomes current.
    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), { ...A_TAKE, name: 'MY TAKE' }], { action: 'savePreset', name: 'MY TAKE' });
    assert.equal(await nameBox(), 'MY TAKE');
    assert.equal((await sent()).length, 3); // nothing to apply: the controls hold it already

    // A folder that cannot be written says so, and the box only closes.
    await page.click('#presetSave');
    await page.keyboard.type('full disk');
    await page.keyboard.press('Enter');
    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), { ...A_TAKE, name: 'MY TAKE' }], { action: 'savePreset', name: 'FULL DISK', result: 'failed' });
    assert.equal(await page.locator('#presetAskText').textContent(), 'COULD NOT SAVE “FULL DISK”.');
    assert.equal(await page.locator('#presetAskYes').isHidden(), true);
    assert.equal(await page.locator('#presetAskNo').textContent(), 'OK');
    await page.keyboard.press('Escape');
    assert.equal(await askBox().isHidden(), true);
    assert.equal(await nameBox(), 'MY TAKE');
  });

  test('renaming: the row becomes a field; Escape leaves it, Enter sends the new name; the current preset follows it', async () => {
    await page.click('#presetBrowse');
    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), { ...A_TAKE, name: 'MY TAKE' }]);
    const sent = await record();
    const row = page.locator('#browserList .browser-row', { hasText: 'MY TAKE' });
    await row.locator('text=RENAME').click();
    const field = page.locator('#browserList input');
    assert.equal(await field.inputValue(), 'MY TAKE');
    await page.keyboard.press('Escape');
    assert.equal(await field.count(), 0);
    assert.equal(await page.locator('#browserOverlay').isVisible(), true); // Escape was the field's
    assert.equal(await nameBox(), 'MY TAKE'); // nothing was applied either

    await row.locator('text=RENAME').click();
    await field.fill('  b side ');
    await page.keyboard.press('Enter');
    await answer([A_TAKE, entry('B SIDE', { mix: 50 }), { ...A_TAKE, name: 'MY TAKE' }], { action: 'renamePreset', name: 'MY TAKE', result: 'exists' });
    assert.equal(await page.locator('#presetAskText').textContent(), 'REPLACE THE PRESET “B SIDE”?');
    await page.keyboard.press('Enter'); // yes
    assert.deepEqual(await sent(), [
      ['renamePreset', { name: 'MY TAKE', newName: 'B SIDE', overwrite: false }],
      ['renamePreset', { name: 'MY TAKE', newName: 'B SIDE', overwrite: true }],
    ]);
    await answer([A_TAKE, { ...A_TAKE, name: 'B SIDE' }], { action: 'renamePreset', name: 'MY TAKE' });
    assert.equal(await nameBox(), 'B SIDE');
    assert.deepEqual(await rows(), ['A TAKERENAMEDELETEUSER', 'B SIDERENAMEDELETEUSER']);
    assert.equal(await page.locator('#browserList .current').textContent(), 'B SIDERENAMEDELETEUSER');
  });

  test('deleting asks first; Escape keeps the preset and the browser; once deleted, the name box says no preset', async () => {
    const sent = await record();
    const row = page.locator('#browserList .browser-row', { hasText: 'B SIDE' });
    await row.locator('text=DELETE').click();
    assert.equal(await page.locator('#presetAskText').textContent(), 'DELETE THE PRESET “B SIDE”?');
    await page.keyboard.press('Escape');
    assert.equal(await askBox().isHidden(), true);
    assert.equal(await page.locator('#browserOverlay').isVisible(), true);
    assert.equal(await nameBox(), 'B SIDE'); // the click on its button did not apply the row
    await row.locator('text=DELETE').click();
    await page.click('#presetAskYes');
    assert.deepEqual(await sent(), [['deletePreset', { name: 'B SIDE' }]]);

    await answer([A_TAKE], { action: 'deletePreset', name: 'B SIDE' });
    assert.deepEqual(await rows(), ['A TAKERENAMEDELETEUSER']);
    // The controls still hold its settings, which are also A TAKE's.
    assert.equal(await nameBox(), 'A TAKE');
    await answer([], { action: 'deletePreset', name: 'A TAKE' });
    assert.equal(await nameBox(), '—');
    assert.deepEqual(await page.locator('#browserList').textContent(), 'NO SAVED PRESETS YET: SAVE ONE FROM THE BAR');
    assert.equal((await page.evaluate(() => __BRV720__.presets())).names.length, 51);
    assert.deepEqual(panel.problems.pageErrors, []);
  });
});
