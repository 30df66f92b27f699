// A/B compare: an instance holds two complete sets of settings, one of them live in the controls.
// The record kept of it is { live: 'A' or 'B', other: the side not live, every setting in its
// own units, by id }; the live side is whatever the controls hold.
import { SETTINGS, sameSetting } from './controls.js';

export const SIDES = ['A', 'B'];

export function otherSide(live) {
  return live === 'A' ? 'B' : 'A';
}

// A record as the native side or a stored history hands it over, or null when it is not one.
// Values that are missing or not numbers are taken from `fill` (the controls' values, for a
// record that must be complete), or left out.
export function readAb(raw, fill = {}) {
  if (!raw || !SIDES.includes(raw.live) || !raw.other || typeof raw.other !== 'object') return null;
  const other = {};
  for (const c of SETTINGS) {
    const v = Number.isFinite(raw.other[c.id]) ? raw.other[c.id] : fill[c.id];
    if (Number.isFinite(v)) other[c.id] = v;
  }
  return { live: raw.live, other };
}

export function sameRecord(a, b) {
  return a.live === b.live && SETTINGS.every((c) => (c.id in a.other) === (c.id in b.other)
    && (!(c.id in a.other) || sameSetting(c, a.other[c.id], b.other[c.id])));
}

// Switching sides: the other side's settings go live, the live ones become the other side.
export function switchSides(record, live) {
  return { record: { live: otherSide(record.live), other: { ...live } }, target: record.other };
}

// Copying the live settings over the other side.
export function copyLive(record, live) {
  return { live: record.live, other: { ...live } };
}
