// Presets: knob positions and switch states. The factory presets come with the effect; the user's
// own are kept by the native side in the user's preset folder, which every instance shares: the
// page asks for the list when it opens and whenever the browser opens, and saves, renames and
// deletes through the bridge, each answered with the folder's list as it then is. Operated from
// the bar at the top, browsed in an overlay and shown on the centre badge, which scrolls through
// the names the short way round the list. The name shown is that of the preset whose values the
// controls hold, marked once they are changed, or a dash when the controls match no preset.
import FACTORY_TABLE from '../../source/plugin/presets.json' with { type: 'json' };
import { CONTROLS, SAME_P, SETTINGS, settingsTarget } from './controls.js';
import { BADGE_H, BADGE_W } from './unit.js';
import { applySettings } from './change.js';
import { asStep } from './edits.js';
import { JUCE_BACKEND, onNative, sendPresetEvent } from './bridge.js';
import { requestFrame } from './clock.js';
import { remip } from './mipmaps.js';

export const SAVE_NAME_MAX = 18;
export const NO_PRESET = '—';
export const USER_GROUP = 'User';

export const PRESETS = []; // the factory presets, then the user's in the folder's order (by name)
let presetIdx = -1; // while the controls match no preset
let modified = false;
// Not reduced modulo the list length, so every step can scroll the short way, across the wrap too.
let badgeTargetIdx = 0;
let badgeDisplayIdx = 0;
let browserGroup = 'All'; // kept between openings
let unreadable = 0; // files in the user's folder that could not be read as presets
let pending = null; // the last change asked of the folder: { event, payload }
let renaming = null; // the name of the user preset whose row is being renamed

const mod = (i, n) => ((i % n) + n) % n;
const sameName = (a, b) => a.toLowerCase() === b.toLowerCase(); // as the folder compares them

// A preset from values in each parameter's own units; a setting it does not name is at its
// default, as a host applies a preset, except a kept one, which it leaves as it is (factory
// presets never name the AUTO switch; a user's preset, saved from the settings, always does).
export function makePreset(name, group, values) {
  const named = {};
  for (const c of SETTINGS) {
    if (Number.isFinite(values[c.id])) named[c.id] = values[c.id];
    else if (!c.kept) named[c.id] = c.def;
  }
  return { name, group, ...settingsTarget(named) };
}

// Whether the controls hold exactly what the preset sets.
export function presetMatches(preset) {
  return CONTROLS.every((c) => {
    if (c.id in preset.values) return Math.abs(c.p - preset.values[c.id]) <= SAME_P;
    if (c.id in preset.lit) return c.lit === preset.lit[c.id];
    return true;
  });
}

// The name box's text: the preset's name, a star once changed, or a dash for no preset.
export function presetLabel(preset, changed) {
  if (!preset) return NO_PRESET;
  return changed ? `${preset.name} *` : preset.name;
}

// The badge target after a move to `index`: whichever way round the list is shorter.
export function shortWayTarget(target, index, total) {
  let step = index - mod(Math.round(target), total);
  if (step > total / 2) step -= total;
  if (step < -total / 2) step += total;
  return target + step;
}

// A saved preset's name: trimmed, cut, upper case; unnamed saves are numbered by list length.
export function saveName(text, listLength) {
  return text.trim().slice(0, SAVE_NAME_MAX).toUpperCase() || `USER ${listLength}`;
}

export function badgeFooter(pos, total) {
  return `PRESET  ${mod(Math.round(pos), total) + 1} / ${total}`;
}

// The browser's line about files it had to skip; empty when there are none.
export function unreadableNote(count) {
  if (!(count > 0)) return '';
  return `${count} ${count === 1 ? 'FILE' : 'FILES'} IN THE PRESET FOLDER COULD NOT BE READ`;
}

export function factoryPresets() {
  return FACTORY_TABLE.presets.map((p) => makePreset(p.name, p.group, p.values));
}

// The user's presets from a "presets" answer, all filed under "User" whatever group their files
// name; entries without a name are left out.
export function userPresets(list) {
  if (!Array.isArray(list)) return [];
  return list.filter((p) => p && typeof p.name === 'string' && p.name !== '')
    .map((p) => makePreset(p.name, USER_GROUP, p.values && typeof p.values === 'object' ? p.values : {}));
}

let badge = null; // { ctx, texture }
let el = null;
let factoryCount = 0;

export function buildPresets(badgeParts) {
  badge = { ctx: badgeParts.canvas.getContext('2d'), texture: badgeParts.texture };
  PRESETS.push(...factoryPresets());
  factoryCount = PRESETS.length;
  installBar();
  if (JUCE_BACKEND) {
    onNative('presets', receivePresets);
    sendPresetEvent('listPresets', {});
  }
}

// Applies a preset from the panel, to the live side of the A/B compare.
export function applyPreset(index) {
  presetIdx = mod(index, PRESETS.length);
  asStep(() => applySettings(PRESETS[presetIdx]));
  badgeTargetIdx = shortWayTarget(badgeTargetIdx, presetIdx, PRESETS.length);
  showName(false);
}

function showName(changed) {
  modified = changed;
  el.name.textContent = presetLabel(PRESETS[presetIdx], changed);
  drawBadgeFace(badgeDisplayIdx);
}

// After any change of the controls: the current preset's mark, or the preset they now match.
export function showPresetMatch() {
  const current = PRESETS[presetIdx];
  if (current && presetMatches(current)) {
    if (modified) showName(false);
    return;
  }
  const match = PRESETS.findIndex(presetMatches);
  if (match >= 0) {
    presetIdx = match;
    badgeTargetIdx = shortWayTarget(badgeTargetIdx, presetIdx, PRESETS.length);
    showName(false);
  } else if (current && !modified) {
    showName(true);
  } else if (!current && el.name.textContent !== NO_PRESET) {
    showName(false);
  }
}

function userIndex(name) {
  return PRESETS.findIndex((p, j) => j >= factoryCount && sameName(p.name, name));
}

// The folder's answer to any preset event: the user's presets as they now are, and what became
// of the change this page asked for. The current preset stays current (followed through a
// rename), and the badge keeps showing it without a jump although the rows around it changed.
function receivePresets(answer) {
  if (!answer || !Array.isArray(answer.presets)) return;
  const before = PRESETS[presetIdx];
  const asked = pending && answer.action === pending.event && answer.name === pending.payload.name ? pending : null;
  if (asked) pending = null;
  let follow = before && before.group === USER_GROUP ? before.name : null;
  if (asked?.event === 'renamePreset' && answer.result === 'done' && follow && sameName(follow, asked.payload.name)) {
    follow = asked.payload.newName;
  }

  PRESETS.splice(factoryCount, Infinity, ...userPresets(answer.presets));
  unreadable = Number.isInteger(answer.unreadable) ? answer.unreadable : 0;
  const now = follow === null ? presetIdx : userIndex(follow);
  if (now >= 0) {
    const scrolling = badgeDisplayIdx - badgeTargetIdx;
    badgeTargetIdx = now;
    badgeDisplayIdx = now + scrolling;
  }
  presetIdx = now;
  showName(modified && now >= 0);
  showPresetMatch();

  if (asked) settle(asked, answer);
  if (!el.overlay.hidden) renderBrowser();
}

const VERBS = { savePreset: 'SAVE', renamePreset: 'RENAME', deletePreset: 'DELETE' };

// What the page does once the folder has answered its own change.
function settle(asked, answer) {
  const { event, payload } = asked;
  if (answer.result === 'done') {
    const saved = event === 'savePreset' ? userIndex(payload.name) : -1;
    if (saved >= 0) applyPreset(saved);
  } else if (answer.result === 'exists') {
    const name = event === 'renamePreset' ? payload.newName : payload.name;
    ask(`REPLACE THE PRESET “${name}”?`, 'REPLACE', () => change(event, { ...payload, overwrite: true }));
  } else if (answer.result !== 'missing') { // a preset gone already is gone from the list too
    ask(`COULD NOT ${VERBS[event]} “${payload.name}”.`, null);
  }
}

// Asks the folder for a change; its answer comes back as a "presets" event.
function change(event, payload) {
  pending = { event, payload };
  sendPresetEvent(event, payload);
}

function step(dir) {
  if (presetIdx < 0) applyPreset(dir > 0 ? 0 : PRESETS.length - 1);
  else applyPreset(presetIdx + dir);
}

// The badge display at a scroll position: five rows around the current one, fading and
// shrinking with their distance from the centre line.
export function drawBadgeFace(pos) {
  const { ctx } = badge;
  const total = PRESETS.length;
  ctx.clearRect(0, 0, BADGE_W, BADGE_H);
  ctx.textAlign = 'center';
  ctx.textBaseline = 'middle';

  ctx.font = '300 13px "IBM Plex Sans", sans-serif';
  ctx.fillStyle = 'rgba(234,255,242,0.5)';
  ctx.fillText('KAV  BRV 720  ·  PRESETS', 256, 14);

  const base = Math.floor(pos);
  const frac = pos - base;
  for (let i = -2; i <= 2; i++) {
    const d = Math.abs(i - frac);
    if (d > 2.05) continue;
    const alpha = Math.max(0, 1 - 0.48 * d);
    const size = Math.max(12, 26 - 7 * d);
    const current = d < 0.5;
    if (presetIdx < 0 && !current) continue; // no neighbours around "no preset"
    ctx.font = `${current ? 500 : 400} ${size}px "IBM Plex Mono", monospace`;
    ctx.fillStyle = current ? `rgba(32,234,115,${alpha})` : `rgba(205,214,209,${alpha * 0.55})`;
    const row = mod(base + i, total);
    const text = current && row === presetIdx && modified ? `${PRESETS[row].name} *` : PRESETS[row].name;
    ctx.fillText(current && presetIdx < 0 ? NO_PRESET : text, 256, 86 + (i - frac) * 29);
  }

  // Faint while the list moves, brightest when it rests on a preset.
  const settle = Math.max(0, 1 - 2.4 * Math.abs(pos - Math.round(pos)));
  ctx.strokeStyle = `rgba(32,234,115,${0.15 + 0.4 * settle})`;
  ctx.lineWidth = 1.4;
  for (const [outer, inner] of [[74, 84], [438, 428]]) {
    ctx.beginPath();
    ctx.moveTo(inner, 71);
    ctx.lineTo(outer, 71);
    ctx.lineTo(outer, 101);
    ctx.lineTo(inner, 101);
    ctx.stroke();
  }

  ctx.font = '500 12px "IBM Plex Mono", monospace';
  ctx.fillStyle = 'rgba(32,234,115,0.55)';
  ctx.fillText(presetIdx < 0 ? `PRESET  - / ${total}` : badgeFooter(pos, total), 256, 144);
  remip(badge.texture);
  requestFrame();
}

export function redrawBadge() {
  drawBadgeFace(badgeDisplayIdx);
}

// Frame step 3: ease toward the target; at rest nothing is drawn or uploaded. True while it scrolls.
export function stepBadge(dt) {
  const delta = badgeTargetIdx - badgeDisplayIdx;
  if (Math.abs(delta) <= 0.0008) return false;
  badgeDisplayIdx += delta * (1 - Math.exp(-7 * dt)); // the same glide at any frame rate
  drawBadgeFace(badgeDisplayIdx);
  return true;
}

// Where the list and the badge stand, for the tests and the web view's developer tools.
export function presetState() {
  return { names: PRESETS.map((p) => p.name), presetIdx, modified, badgeTargetIdx, badgeDisplayIdx, unreadable };
}

function setSaveMode(saving) {
  for (const b of [el.prev, el.name, el.next]) b.hidden = saving;
  el.save.hidden = saving || !JUCE_BACKEND; // saving needs the native side's folder
  for (const b of [el.input, el.confirm, el.cancel]) b.hidden = !saving;
}

function openSaveInput() {
  setSaveMode(true);
  el.input.value = '';
  el.input.focus();
}

function closeSaveInput() {
  setSaveMode(false);
}

// The folder saves the processor's settings, which are the controls'; it answers "exists" for a
// name it holds already, and the page asks before it saves again over it.
function commitSave() {
  change('savePreset', { name: saveName(el.input.value, PRESETS.length), group: USER_GROUP, overwrite: false });
  closeSaveInput();
}

// A question in the panel's own look (a web view may show no dialogs of its own): `yes` names
// the button that runs `onYes`; without it the box only tells, with one button to close it.
function ask(text, yes, onYes) {
  el.askText.textContent = text;
  el.askYes.hidden = !yes;
  el.askYes.textContent = yes ?? '';
  el.askNo.textContent = yes ? 'CANCEL' : 'OK';
  el.askYes.onclick = () => {
    closeAsk();
    onYes();
  };
  el.ask.hidden = false;
}

function closeAsk() {
  el.ask.hidden = true;
}

function groups() {
  const list = ['All', ...new Set(PRESETS.slice(0, factoryCount).map((p) => p.group))];
  return JUCE_BACKEND ? [...list, USER_GROUP] : list; // the user's presets live on the native side
}

function button(className, text, title, run) {
  const b = document.createElement('button');
  b.type = 'button';
  b.className = className;
  b.textContent = text;
  if (title) b.title = title;
  b.addEventListener('click', (e) => {
    e.stopPropagation(); // not a click on the row
    run();
  });
  return b;
}

function span(className, text) {
  const s = document.createElement('span');
  if (className) s.className = className;
  s.textContent = text;
  return s;
}

// A user preset's row while it is renamed: the name in a field, confirm and cancel.
function renameRow(row, p) {
  const input = document.createElement('input');
  input.className = 'preset-input browser-rename';
  input.type = 'text';
  input.maxLength = SAVE_NAME_MAX;
  input.spellcheck = false;
  input.autocomplete = 'off';
  input.value = p.name;
  const commit = () => {
    const newName = input.value.trim() ? saveName(input.value, 0) : ''; // an empty field keeps the name
    renaming = null;
    if (newName && newName !== p.name) change('renamePreset', { name: p.name, newName, overwrite: false });
    renderBrowser();
  };
  const cancel = () => {
    renaming = null;
    renderBrowser();
  };
  input.addEventListener('click', (e) => e.stopPropagation());
  input.addEventListener('keydown', (e) => {
    e.stopPropagation(); // Escape cancels the rename, not the browser
    if (e.key === 'Enter') commit();
    else if (e.key === 'Escape') cancel();
  });
  const actions = span('browser-actions', '');
  actions.append(button('browser-action', '✓', 'Confirm', commit), button('browser-action', '✕', 'Cancel', cancel));
  row.append(input, actions);
  return input;
}

function renderBrowser() {
  el.tabs.replaceChildren(...groups().map((g) => button(g === browserGroup ? 'browser-tab active' : 'browser-tab', g.toUpperCase(), null, () => {
    browserGroup = g;
    renaming = null;
    renderBrowser();
  })));
  el.note.textContent = unreadableNote(unreadable);
  el.note.hidden = el.note.textContent === '';
  const rows = [];
  let field = null;
  PRESETS.forEach((p, i) => {
    if (browserGroup !== 'All' && p.group !== browserGroup) return;
    const row = document.createElement('div');
    row.className = i === presetIdx ? 'browser-row current' : 'browser-row';
    rows.push(row);
    if (p.group === USER_GROUP && p.name === renaming) {
      field = renameRow(row, p);
      return;
    }
    const side = span('browser-actions', '');
    if (p.group === USER_GROUP) {
      side.append(
        button('browser-action', 'RENAME', 'Rename this preset', () => {
          renaming = p.name;
          renderBrowser();
        }),
        button('browser-action', 'DELETE', 'Delete this preset', () => {
          ask(`DELETE THE PRESET “${p.name}”?`, 'DELETE', () => change('deletePreset', { name: p.name }));
        }),
      );
    }
    side.append(span('browser-group', p.group.toUpperCase()));
    row.append(span(null, p.name), side);
    row.addEventListener('click', () => {
      applyPreset(i);
      renderBrowser();
    });
  });
  if (browserGroup === USER_GROUP && rows.length === 0) rows.push(span('browser-empty', 'NO SAVED PRESETS YET: SAVE ONE FROM THE BAR'));
  el.list.replaceChildren(...rows);
  field?.focus();
  field?.select();
}

// The list is asked for again at every opening: another instance may have changed the folder.
function openBrowser() {
  renaming = null;
  renderBrowser();
  el.overlay.hidden = false;
  if (JUCE_BACKEND) sendPresetEvent('listPresets', {});
}

function closeBrowser() {
  renaming = null;
  el.overlay.hidden = true;
}

function installBar() {
  const byId = (id) => document.getElementById(id);
  el = {
    bar: byId('presetHud'), prev: byId('presetPrev'), name: byId('presetName'), next: byId('presetNext'), save: byId('presetSave'),
    browse: byId('presetBrowse'), input: byId('presetNameInput'), confirm: byId('presetConfirm'),
    cancel: byId('presetCancel'), overlay: byId('browserOverlay'), tabs: byId('browserTabs'), list: byId('browserList'),
    note: byId('browserNote'), ask: byId('presetAsk'), askText: byId('presetAskText'), askYes: byId('presetAskYes'),
    askNo: byId('presetAskNo'),
  };
  setSaveMode(false);
  // A click leaves the focus where it was: a focused button would take the host's keys (Space).
  for (const b of el.bar.querySelectorAll('button')) b.addEventListener('mousedown', (e) => e.preventDefault());
  el.prev.addEventListener('click', () => step(-1));
  el.next.addEventListener('click', () => step(1));
  el.save.addEventListener('click', openSaveInput);
  el.confirm.addEventListener('click', commitSave);
  el.cancel.addEventListener('click', closeSaveInput);
  // Losing focus does not close the field: the confirm button takes the focus on its way.
  el.input.addEventListener('keydown', (e) => {
    if (e.key === 'Enter') commitSave();
    else if (e.key === 'Escape') closeSaveInput();
  });
  el.browse.addEventListener('click', openBrowser);
  byId('browserClose').addEventListener('click', closeBrowser);
  el.overlay.addEventListener('click', (e) => { if (e.target === el.overlay) closeBrowser(); });
  el.askNo.addEventListener('click', closeAsk);
  // An open question takes Enter and Escape before anything else does; Escape says no to it and
  // leaves the browser open.
  document.addEventListener('keydown', (e) => {
    if (el.ask.hidden) return;
    if (e.key === 'Escape') closeAsk();
    else if (e.key === 'Enter' && !el.askYes.hidden) el.askYes.click();
    else return;
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);
  // An Escape taken here is marked as taken, so the curve view under the browser stays open.
  document.addEventListener('keydown', (e) => {
    if (e.key !== 'Escape' || el.overlay.hidden) return;
    e.preventDefault();
    closeBrowser();
  });
}
