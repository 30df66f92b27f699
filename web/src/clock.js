// Reveal timing and the frame step.

export const SPLASH_MIN_MS = 2600;
export const FONT_WAIT_MS = 2500; // below the splash hold, so fonts can never delay the reveal
export const MAX_FRAME_DT = 0.05;

// Faces drawn only on canvases. Canvas text does not make every web view fetch a face, so they
// are asked for by name; the font set's ready promise then waits for them too.
const CANVAS_FONTS = ['500 16px "IBM Plex Mono"', '400 16px "IBM Plex Mono"', '300 16px "IBM Plex Sans"'];

// A stalled frame must not make springs, scrolls or the camera jump; a zero step (two frames
// with one timestamp) counts as one frame at 60 Hz.
export function frameDt(t, lastT) {
  return Math.min(MAX_FRAME_DT, Math.max(0, t - lastT)) || 1 / 60;
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Resolves once the splash has been up for its minimum time and the web fonts are ready or
// have had their chance.
export function revealWait(fonts) {
  const splashHold = delay(SPLASH_MIN_MS);
  let assetsReady = Promise.resolve();
  if (fonts && fonts.ready) {
    // A face that fails to load must not hold the reveal back, so failures count as settled.
    const ready = Promise.all(CANVAS_FONTS.map((f) => fonts.load(f))).then(() => fonts.ready, () => fonts.ready);
    assetsReady = Promise.race([ready, delay(FONT_WAIT_MS)]);
  }
  return Promise.all([splashHold, assetsReady]);
}
