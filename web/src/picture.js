// The picture of the unit at rest that a later opening shows until it has drawn its own first
// frame: the boot holds the page's thread for a second or more, and the picture an earlier
// opening kept, at the values the processor still has and at this framing, stands in for it.
// The processor keeps it only while its values are the ones it shows; the page fetches it before
// its modules load, shows it only at the framing it was drawn at, and keeps a new one whenever
// the stage has rested at the hero framing after drawing something new.
import { bootFacts, keepPicture } from './bridge.js';

// How long the stage draws nothing before its picture is kept.
const PICTURE_REST_MS = 1500;

// The page's word for a framing: the stage's size, and whether the curve view, which the hero
// framing makes room for, is open.
export function pictureFraming(width, height, curveOpen) {
  return `${width}x${height}${curveOpen ? ' curve' : ''}`;
}

// Puts the kept picture over the stage when there is one for this framing; returns it, or null.
export async function showKeptPicture(stageEl) {
  const asked = globalThis.__brv720KeptPicture; // by the page, before its modules loaded
  const { picture, curveOpen } = bootFacts();
  if (!asked || picture !== pictureFraming(stageEl.clientWidth, stageEl.clientHeight, curveOpen)) return null;
  const img = await asked;
  if (img) stageEl.append(img);
  return img;
}

// `screen` is the stage's (its canvas, brought up to what the screen shows before it is read);
// `shown` is the kept picture over the stage, or null; `framing()` the framing now, or null when
// the camera is not at the hero framing. The stage's first frame takes the shown picture away and
// keeps no new one: it draws what the picture showed.
export function pictureKeeper(screen, shown, framing) {
  let timer = 0;
  let draws = 0;
  const keep = () => {
    const at = framing();
    if (!at) return;
    const before = draws;
    screen.settle();
    // A frame drawn while the picture is made shows something it does not.
    screen.canvas.toBlob((png) => { if (png && draws === before) keepPicture(png, at); }, 'image/png');
  };
  return {
    drew() {
      draws += 1;
      if (shown) {
        shown.remove();
        shown = null;
        return;
      }
      clearTimeout(timer);
      timer = setTimeout(keep, PICTURE_REST_MS);
    },
  };
}
