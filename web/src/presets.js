// Presets: knob positions and switch states kept by the page only (not stored anywhere, so saved
// presets last as long as the page). Operated from the bar at the top, browsed in an overlay and
// shown on the centre badge, which scrolls through the names the short way round the list. The
// name shown is that of the preset whose values the controls hold, marked once they are changed,
// or a dash when the controls match no preset.
import { CONTROLS, controlById, pFromValue } from './controls.js';
import { BADGE_H, BADGE_W } from './unit.js';
import { setLit, setPosition } from './change.js';
import { markFace } from './faceplate.js';
import { notifyGesture } from './bridge.js';
import { requestFrame } from './clock.js';

const PRESET_SWITCHES = ['pre_in', 'eq_in']; // the meter source is a monitoring choice, not a setting
export const SAVE_NAME_MAX = 18;
export const NO_PRESET = '—';
const SAME_P = 1e-4; // positions closer than this are the same setting

// Factory presets: name, group and the values they set, in each control's own units. Everything
// a preset does not name is at its default, with both stages in.
export const PRESET_DEFS = [
  ['INIT', 'Init', {}],
  ['Warm Vox', 'Vocal', { drive: 4, lf_gain: 3, hf_gain: -1.5, sat: 2 }],
  ['Silk Vocal', 'Vocal', { hf_gain: 2.5, hf_freq: 9500, mid_gain: -1.5, mid_freq: 2800 }],
  ['Bright Lead Vox', 'Vocal', { hf_gain: 4.5, hf_freq: 8500, drive: 2 }],
  ['Intimate Vocal', 'Vocal', { hpf: 90, lf_gain: -2, mid_gain: 1.5, mid_freq: 1800 }],
  ['Radio Vocal', 'Vocal', { hpf: 150, lf_gain: -4, mid_gain: 3, sat: 5 }],
  ['Podcast Voice', 'Vocal', { hpf: 80, drive: 3, mix: 100, output: -2 }],
  ['Airy Doubles', 'Vocal', { hf_gain: 3, hf_freq: 12000, mix: 70 }],
  ['Rap Vocal', 'Vocal', { drive: 7, lf_gain: 1, mid_gain: 2, sat: 3 }],
  ['Whisper Vocal', 'Vocal', { hf_gain: 5, drive: -3, mix: 60 }],
  ['Broadcast Vocal', 'Vocal', { hpf: 100, mid_gain: 2, hf_gain: 1.5, sat: 2 }],
  ['Punchy Bus', 'Bus & Mix', { drive: 6, hpf: 60, mid_gain: 2, mid_freq: 900, output: -3, sat: 4 }],
  ['Glue Bus', 'Bus & Mix', { drive: 3, mix: 85, sat: 2 }],
  ['Mix Bus Warmth', 'Bus & Mix', { lf_gain: 1.5, hf_gain: -1, sat: 3 }],
  ['Master Bus Polish', 'Bus & Mix', { hf_gain: 1.5, lf_gain: 1, mid_gain: -1, output: -1 }],
  ['Drum Bus Punch', 'Bus & Mix', { drive: 8, mid_gain: 3, mid_freq: 600, sat: 5 }],
  ['Parallel Bus', 'Bus & Mix', { drive: 10, mix: 35, sat: 6 }],
  ['Gentle Bus', 'Bus & Mix', { drive: 1.5, sat: 1 }],
  ['Loud Bus', 'Bus & Mix', { drive: 9, output: -6, sat: 5 }],
  ['Analog Bus', 'Bus & Mix', { sat: 4, lf_gain: 1, hf_gain: -0.5 }],
  ['Vintage Bus', 'Bus & Mix', { hpf: 40, hf_gain: -2, sat: 6, drive: 4 }],
  ['Kick Punch', 'Drums', { lf_gain: 4, lf_freq: 80, mid_gain: 2, mid_freq: 2500, drive: 5 }],
  ['Snare Crack', 'Drums', { mid_gain: 3, mid_freq: 3500, hf_gain: 2, drive: 4 }],
  ['Overhead Air', 'Drums', { hf_gain: 4, hf_freq: 12000, hpf: 120 }],
  ['Room Glue', 'Drums', { drive: 5, sat: 4, mix: 80 }],
  ['Tight Kit', 'Drums', { hpf: 70, lf_gain: 1, mid_gain: 1.5 }],
  ['Vintage Kit', 'Drums', { hf_gain: -2, sat: 5, drive: 3 }],
  ['Trap 808', 'Drums', { lf_gain: 6, lf_freq: 55, drive: 4 }],
  ['Live Drum Bus', 'Drums', { drive: 6, mid_gain: 1.5, sat: 3 }],
  ['Gentle Master', 'Mastering', { drive: 1, output: -0.5 }],
  ['Loud Master', 'Mastering', { drive: 5, output: -4, sat: 2 }],
  ['Warm Master', 'Mastering', { lf_gain: 1, hf_gain: -1, sat: 1.5 }],
  ['Bright Master', 'Mastering', { hf_gain: 2, hf_freq: 10000 }],
  ['Vinyl Master', 'Mastering', { hpf: 30, hf_gain: -1.5, sat: 3 }],
  ['Streaming Loud', 'Mastering', { drive: 6, output: -5 }],
  ['Classical Master', 'Mastering', { drive: 0.5, hf_gain: 0.5 }],
  ['Broadcast Master', 'Mastering', { hpf: 50, mid_gain: 1, drive: 3 }],
  ['Lo-Fi Crush', 'Creative', { hpf: 200, hf_gain: -6, sat: 9, drive: 6 }],
  ['Telephone', 'Creative', { hpf: 300, hf_gain: -8, mid_gain: 4, mid_freq: 1500 }],
  ['Tape Saturation', 'Creative', { sat: 8, hf_gain: -1.5, drive: 3 }],
  ['Radio Static', 'Creative', { hpf: 250, hf_gain: -5, sat: 7 }],
  ['Extreme Air', 'Creative', { hf_gain: 8, hf_freq: 14000 }],
  ['Sub Boost', 'Creative', { lf_gain: 8, lf_freq: 50 }],
  ['Mid Scoop', 'Creative', { mid_gain: -8, mid_freq: 1200, mid_q: 1.5 }],
  ['Wide Air', 'Creative', { hf_gain: 5, mix: 90 }],
  ['Acoustic Sparkle', 'Instrument', { hf_gain: 3, hf_freq: 9000 }],
  ['Electric Crunch Clean', 'Instrument', { drive: 4, mid_gain: 2 }],
  ['Bass DI Warmth', 'Instrument', { lf_gain: 3, sat: 3, hpf: 30 }],
  ['Synth Shine', 'Instrument', { hf_gain: 3.5, mix: 100 }],
  ['Piano Air', 'Instrument', { hf_gain: 2.5, lf_gain: 1 }],
  ['Strings Silk', 'Instrument', { hf_gain: 2, mid_gain: -1 }],
];

export const PRESETS = [];
let presetIdx = -1; // while the controls match no preset
let modified = false;
// Not reduced modulo the list length, so every step can scroll the short way, across the wrap too.
let badgeTargetIdx = 0;
let badgeDisplayIdx = 0;
let browserGroup = 'All'; // kept between openings

const mod = (i, n) => ((i % n) + n) % n;

export function pv(id, value) {
  return pFromValue(controlById(id), value);
}

export function snapshotPreset(name) {
  const values = {};
  const lit = {};
  for (const c of CONTROLS) {
    if (c.type === 'knob') values[c.id] = c.p;
    else if (PRESET_SWITCHES.includes(c.id)) lit[c.id] = c.lit;
  }
  return { name, values, lit };
}

export function makePreset(name, overrides) {
  const values = {};
  const lit = {};
  for (const c of CONTROLS) {
    if (c.type === 'knob') values[c.id] = pFromValue(c, c.def);
    else if (PRESET_SWITCHES.includes(c.id)) lit[c.id] = true;
  }
  for (const [id, value] of Object.entries(overrides)) values[id] = pv(id, value);
  return { name, values, lit };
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

let badge = null; // { ctx, texture }
let el = null;

export function factoryPresets() {
  return PRESET_DEFS.map(([name, group, overrides]) => ({ ...makePreset(name, overrides), group }));
}

export function buildPresets(badgeParts) {
  badge = { ctx: badgeParts.canvas.getContext('2d'), texture: badgeParts.texture };
  PRESETS.push(...factoryPresets());
  installBar();
}

// Applies a preset from the panel: only what changes is sent, all of it inside one gesture, so a
// host records one step.
export function applyPreset(index) {
  presetIdx = mod(index, PRESETS.length);
  const preset = PRESETS[presetIdx];
  const changes = CONTROLS.filter((c) => (c.id in preset.values && Math.abs(c.p - preset.values[c.id]) > SAME_P)
    || (c.id in preset.lit && c.lit !== preset.lit[c.id]));
  for (const c of changes) notifyGesture(c.id, true);
  for (const c of changes) {
    if (c.type === 'knob') setPosition(c, preset.values[c.id]);
    else setLit(c, preset.lit[c.id]);
  }
  for (const c of changes) notifyGesture(c.id, false);
  markFace();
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
  badge.texture.needsUpdate = true;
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
  return { names: PRESETS.map((p) => p.name), presetIdx, modified, badgeTargetIdx, badgeDisplayIdx };
}

function setSaveMode(saving) {
  for (const b of [el.prev, el.name, el.next, el.save]) b.hidden = saving;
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

function commitSave() {
  PRESETS.push({ ...snapshotPreset(saveName(el.input.value, PRESETS.length)), group: 'User' });
  closeSaveInput();
  applyPreset(PRESETS.length - 1);
}

function groups() {
  return ['All', ...new Set(PRESETS.map((p) => p.group))];
}

function renderBrowser() {
  el.tabs.replaceChildren(...groups().map((g) => {
    const tab = document.createElement('button');
    tab.type = 'button';
    tab.className = g === browserGroup ? 'browser-tab active' : 'browser-tab';
    tab.textContent = g.toUpperCase();
    tab.addEventListener('click', () => {
      browserGroup = g;
      renderBrowser();
    });
    return tab;
  }));
  const rows = [];
  PRESETS.forEach((p, i) => {
    if (browserGroup !== 'All' && p.group !== browserGroup) return;
    const row = document.createElement('div');
    row.className = i === presetIdx ? 'browser-row current' : 'browser-row';
    const name = document.createElement('span');
    name.textContent = p.name;
    const group = document.createElement('span');
    group.className = 'browser-group';
    group.textContent = p.group.toUpperCase();
    row.append(name, group);
    row.addEventListener('click', () => {
      applyPreset(i);
      renderBrowser();
    });
    rows.push(row);
  });
  el.list.replaceChildren(...rows);
}

function openBrowser() {
  renderBrowser();
  el.overlay.hidden = false;
}

function closeBrowser() {
  el.overlay.hidden = true;
}

function installBar() {
  const byId = (id) => document.getElementById(id);
  el = {
    bar: byId('presetHud'), prev: byId('presetPrev'), name: byId('presetName'), next: byId('presetNext'), save: byId('presetSave'),
    browse: byId('presetBrowse'), input: byId('presetNameInput'), confirm: byId('presetConfirm'),
    cancel: byId('presetCancel'), overlay: byId('browserOverlay'), tabs: byId('browserTabs'), list: byId('browserList'),
  };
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
  document.addEventListener('keydown', (e) => { if (e.key === 'Escape' && !el.overlay.hidden) closeBrowser(); });
}
