// Reveal timing, the frame step and the request for a frame.

export const SPLASH_MIN_MS = 2600;
export const FONT_WAIT_MS = 2500; // below the splash hold, so fonts can never delay the reveal
// A step longer than this (the page came back from a stall) counts as this long.
export const MAX_FRAME_DT = 1;

// Faces drawn only on canvases. Canvas text does not make every web view fetch a face, so they
// are asked for by name; the font set's ready promise then waits for them too.
const CANVAS_FONTS = ['500 16px "IBM Plex Mono"', '400 16px "IBM Plex Mono"', '300 16px "IBM Plex Sans"'];

// The canvas faces not loaded yet: what a canvas drawn now shows in a fallback face.
export function missingCanvasFonts(fonts) {
  return fonts ? CANVAS_FONTS.filter((f) => !fonts.check(f)) : [];
}

// Animations follow the wall clock: a slow frame rate drops frames and never slows the tour, the
// hand-over or the needle. A step is never negative.
export function frameDt(t, lastT) {
  return Math.min(MAX_FRAME_DT, Math.max(0, t - lastT));
}

// Frames are drawn on demand: whatever changes something visible asks for one, and the frame loop
// runs only while something has asked or is still moving. A request may name the part of the
// world that changed, as a box holding everything that looks different now (an empty box: the
// place is told later in the same frame); the frame then draws only that box's part of the
// screen. A request without one has the whole picture drawn.
let wake = () => {};
let whole = false;
let boxes = [];
let gauge = false;

export function onFrameRequest(fn) {
  wake = fn;
}

// The wake-up is told whether the request is urgent: a frame of the stage is drawn at the next
// display frame, while the gauge's needle and digits wait for their own next frame.
export function requestFrame(box = null) {
  if (box) boxes.push(box);
  else whole = true;
  wake(true);
}

// Something that a frame's step reads has changed (a level arrived): the step looks at it and
// asks for whatever it has to draw.
export function requestStep() {
  wake(false);
}

// Nothing changed but the gauge's needle or digits: the gauge's inset draws them.
export function requestGaugeFrame() {
  gauge = true;
  wake(false);
}

// What was asked for since the last call: the whole picture, the changed boxes, and whether
// the gauge changed.
export function takeDamage() {
  const damage = { whole, boxes, gauge };
  whole = false;
  boxes = [];
  gauge = false;
  return damage;
}

function delay(ms) {
  return new Promise((resolve) => setTimeout(resolve, ms));
}

// Resolves once the splash has been up for its minimum time and the web fonts are ready or
// have had their chance; at once when there is no splash, and the faces the fonts arrive for
// are redrawn then. Called as the boot starts, so that the boot runs within the splash's time
// and the fonts load meanwhile.
export function revealWait(fonts, splash) {
  if (!splash) return Promise.resolve();
  const splashHold = delay(SPLASH_MIN_MS);
  let assetsReady = Promise.resolve();
  if (fonts && fonts.ready) {
    // A face that fails to load must not hold the reveal back, so failures count as settled.
    const ready = Promise.all(CANVAS_FONTS.map((f) => fonts.load(f))).then(() => fonts.ready, () => fonts.ready);
    assetsReady = Promise.race([ready, delay(FONT_WAIT_MS)]);
  }
  return Promise.all([splashHold, assetsReady]);
}
