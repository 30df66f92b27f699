// The factory preset table, the user's presets as the native side lists them, the badge's
// short-way scroll and saved names.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { CONTROLS, controlById, pFromValue } from '../src/controls.js';
import {
  badgeFooter, factoryPresets, presetLabel, presetMatches, saveName, shortWayTarget, unreadableNote, userPresets,
} from '../src/presets.js';

const KNOBS = CONTROLS.filter((c) => c.type === 'knob').map((c) => c.id);
const GROUPS = ['Init', 'Vocal', 'Bus & Mix', 'Drums', 'Mastering', 'Creative', 'Instrument'];

test('factory presets are the defaults with their own values laid over them, whatever the page opened on', () => {
  // An opening state unlike the defaults, as a processor might report it.
  controlById('drive').p = pFromValue(controlById('drive'), 5);
  controlById('hpf').p = pFromValue(controlById('hpf'), 45);
  controlById('pre_in').lit = false;
  controlById('eq_in').lit = true;
  controlById('meter_src').lit = true;
  const table = factoryPresets();

  assert.equal(table.length, 51);
  assert.deepEqual([...new Set(table.map((p) => p.group))], GROUPS);
  assert.equal(table[0].name, 'INIT');
  for (const c of CONTROLS.filter((k) => k.type === 'knob')) assert.equal(table[0].values[c.id], pFromValue(c, c.def), c.id);
  assert.equal(table.at(-1).name, 'Strings Silk');
  for (const p of table) {
    assert.deepEqual(Object.keys(p.values).sort(), [...KNOBS].sort(), p.name);
    assert.deepEqual(p.lit, { pre_in: true, eq_in: true }, p.name);
  }
  const byName = Object.fromEntries(table.map((p) => [p.name, p]));
  assert.equal(byName['Silk Vocal'].values.drive, pFromValue(controlById('drive'), 0)); // does not name drive
  assert.equal(byName['Warm Vox'].values.drive, pFromValue(controlById('drive'), 4));
  assert.equal(byName.Telephone.values.hpf, 1);
  assert.equal(byName['Mid Scoop'].values.mid_q, pFromValue(controlById('mid_q'), 1.5));

  // The controls match a preset only with every knob and both stage switches as it sets them;
  // the meter source is no part of a preset.
  assert.equal(table.some(presetMatches), false);
  const set = (p) => {
    for (const [id, v] of Object.entries(p.values)) controlById(id).p = v;
    for (const [id, lit] of Object.entries(p.lit)) controlById(id).lit = lit;
  };
  set(byName['Warm Vox']);
  assert.deepEqual(table.filter(presetMatches).map((p) => p.name), ['Warm Vox']);
  controlById('drive').p += 5e-5; // a float's rounding on its way through the processor
  assert.equal(presetMatches(byName['Warm Vox']), true);
  controlById('drive').p += 1e-3;
  assert.equal(presetMatches(byName['Warm Vox']), false);
  set(byName['Warm Vox']);
  controlById('eq_in').lit = false;
  assert.equal(presetMatches(byName['Warm Vox']), false);

  assert.equal(presetLabel(byName['Warm Vox'], false), 'Warm Vox');
  assert.equal(presetLabel(byName['Warm Vox'], true), 'Warm Vox *');
  assert.equal(presetLabel(undefined, false), '—');
});

test('user presets: values in their own units become positions, switches 0 or 1, the rest defaults but AUTO; all under "User"', () => {
  const [full, partial, ...rest] = userPresets([
    { name: 'MY TAKE', group: 'Vocal', values: { pre_in: 0, eq_in: 1, drive: 6, hpf: 80, mid_q: 99, mix: 'loud', auto_gain: 1 } },
    { name: 'BARE', group: 'User' },
    null, { name: 12, values: {} }, { name: '', values: {} }, 'x',
  ]);
  assert.equal(rest.length, 0); // entries without a name are left out
  assert.equal(full.name, 'MY TAKE');
  assert.equal(full.group, 'User');
  assert.deepEqual(full.lit, { pre_in: false, eq_in: true, auto_gain: true });
  assert.equal(full.values.drive, pFromValue(controlById('drive'), 6));
  assert.equal(full.values.hpf, pFromValue(controlById('hpf'), 80));
  assert.equal(full.values.mid_q, 1); // clamped to its range
  assert.equal(full.values.mix, pFromValue(controlById('mix'), 100)); // not a number: its default
  assert.deepEqual(Object.keys(full.values).sort(), [...KNOBS].sort());
  assert.deepEqual(partial, factoryPresets().map((p) => ({ ...p, name: 'BARE', group: 'User' }))[0]); // INIT's settings
  for (const bad of [undefined, null, {}, 'list']) assert.deepEqual(userPresets(bad), []);

  // AUTO is part of a preset that names it; one that does not (every factory preset) leaves it.
  const set = (p) => {
    for (const [id, v] of Object.entries(p.values)) controlById(id).p = v;
    for (const [id, lit] of Object.entries(p.lit)) controlById(id).lit = lit;
  };
  set(full);
  assert.equal(presetMatches(full), true);
  controlById('auto_gain').lit = false;
  assert.equal(presetMatches(full), false);
  set(partial);
  for (const lit of [false, true]) {
    controlById('auto_gain').lit = lit;
    assert.equal(presetMatches(partial), true);
  }

  assert.equal(unreadableNote(0), '');
  assert.equal(unreadableNote(undefined), '');
  assert.equal(unreadableNote(1), '1 FILE IN THE PRESET FOLDER COULD NOT BE READ');
  assert.equal(unreadableNote(3), '3 FILES IN THE PRESET FOLDER COULD NOT BE READ');
});

test('the badge scrolls the short way, across the wrap too', () => {
  // [target before, new index, list length, target after]
  const cases = [
    [0, 50, 51, -1], [-1, 0, 51, 0], [50, 0, 51, 51], [0, 25, 51, 25], [0, 26, 51, -25],
    [-1, 51, 52, -1], [0, 51, 52, -1], [102, 1, 51, 103], [-52, 49, 51, -53],
  ];
  for (const [target, index, total, after] of cases) assert.equal(shortWayTarget(target, index, total), after, `${target} -> ${index} of ${total}`);
  assert.equal(badgeFooter(-1, 52), 'PRESET  52 / 52');
  assert.equal(badgeFooter(0, 51), 'PRESET  1 / 51');
  assert.equal(badgeFooter(50.6, 51), 'PRESET  1 / 51');
});

test('saved names are trimmed, cut to 18 characters and upper case; empty ones are numbered', () => {
  const cases = [['', 51, 'USER 51'], ['   ', 60, 'USER 60'], [' my mix ', 51, 'MY MIX'],
    ['a very long preset name indeed', 51, 'A VERY LONG PRESET'], ['Warm Vox', 51, 'WARM VOX']];
  for (const [text, length, name] of cases) assert.equal(saveName(text, length), name, JSON.stringify(text));
});
