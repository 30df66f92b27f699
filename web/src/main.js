// Boot and frame loop. The order of the steps below matters: the switch setter marks the
// faceplate during boot, the processor's values must be applied before the preset bar looks for
// the preset they match and before the A/B compare takes them as the live side, and the reveal
// waits on the splash and the fonts. Opening the panel changes
// nothing in the processor: its values are the page's starting state, and the page only says when
// it listens (and turns the analyser on, when the curve view was left open), besides handing over
// what later openings take back (the environment map, the picture of the unit at rest).
import {
  JUCE_BACKEND, announceReady, bootFacts, bootParams, fetchKeptEnvironment, keepEnvironment, liveMeterIn, liveMeterOut,
  onNative, remember, storeMeter, whileApplyingFromNative,
} from './bridge.js';
import { installClickMute } from './clicks.js';
import { installQualitySwitch, qualityState } from './quality.js';
import { CONTROLS, UNIT_CONTROLS, controlById } from './controls.js';
import { markFace, takeFaceDirty } from './faceplate.js';
import { buildFloor, buildLights, createStage, meshesOutside, screenArea } from './stage.js';
import { buildBadge, buildBody, buildButton, buildKnob, createFaceplate } from './unit.js';
import { setLit } from './change.js';
import { buildVents } from './vents.js';
import { applyNativeParams } from './native.js';
import { NEEDLE_FRAME_S, buildVuMeter, startVuNeedle, stepVu, vuState } from './vu.js';
import { createInset } from './inset.js';
import { installPointer } from './pointer.js';
import { buildPresets, drawBadgeFace, presetState, redrawBadge, showPresetMatch, stepBadge } from './presets.js';
import { editState, installEdits } from './edits.js';
import { installAutoGain } from './autogain.js';
import { describeControls, installKeys } from './keys.js';
import * as cam from './camera.js';
import { frameDt, missingCanvasFonts, onFrameRequest, requestFrame, revealWait, takeDamage } from './clock.js';
import { copyBackdrops, installGlass } from './glass.js';
import { curveDraws, curveViewOpen, installCurveView } from './curveview.js';
import { pictureFraming, pictureKeeper, showKeptPicture } from './picture.js';

const stageEl = document.getElementById('stage');
const splash = !bootFacts().tourSeen;
const revealed = revealWait(document.fonts, splash);

// A later opening at the values and framing of the picture this instance's last opening kept
// shows it from its first paint until the stage's first frame.
const keptPicture = await showKeptPicture(stageEl);

// The page's first paint (the splash, or the background of a later opening) reaches the screen
// before the long work of the boot below, which holds the page's thread for a second or more:
// a task queued from a display frame's callback runs after that frame's paint. A page that gets
// no display frame (a hidden one) goes on after a tenth of a second.
await new Promise((resolve) => {
  requestAnimationFrame(() => setTimeout(resolve, 0));
  setTimeout(resolve, 100);
});

// Scene, camera, renderer, environment and orbit controller. The environment map is the one a
// former opening made, when the processor's process kept it; one made here is handed over to keep.
const keptEnvironment = await fetchKeptEnvironment();
const { renderer, screen, scene, camera, environment } = createStage(stageEl, keptEnvironment);
if (!keptEnvironment) keepEnvironment(environment);
const controls = cam.createOrbit(camera, renderer.domElement);
const picture = pictureKeeper(screen, keptPicture,
  () => (cam.atHero() ? pictureFraming(stageEl.clientWidth, stageEl.clientHeight, curveViewOpen()) : null));

// Lights, floor, faceplate (drawn once now, with whatever fonts have loaded), body and vents.
const lights = buildLights(scene);
buildFloor(scene);
const face = createFaceplate(renderer);
let fallbackFaces = missingCanvasFonts(document.fonts); // the canvas faces the faceplate and the badge were drawn without
buildBody(scene, face.texture);
const ventLights = buildVents(scene);

const badge = buildBadge(scene);

for (const c of UNIT_CONTROLS) {
  if (c.type === 'knob') buildKnob(scene, c);
  else buildButton(scene, c);
}

// The switches' defaults, as if the processor had reported them; its own values follow.
installQualitySwitch();
whileApplyingFromNative(() => {
  setLit(controlById('pre_in'), true);
  setLit(controlById('eq_in'), true);
  setLit(controlById('meter_src'), false);
});
applyNativeParams(bootParams());

if (JUCE_BACKEND) {
  onNative('params', applyNativeParams);
  onNative('meter', storeMeter);
}

const gauge = buildVuMeter(scene, { rim: lights.rim, badgeGlow: badge.glow, ventLights, renderer });
const inset = createInset(stageEl, renderer, environment, scene, camera, gauge.changing);
installPointer({ camera, canvas: renderer.domElement, orbit: controls });
installKeys(scene);
installGlass(renderer.domElement, screen.overlay);

buildPresets(badge);
installEdits();
installAutoGain();
installClickMute(bootFacts().clicksMuted);
installCurveView({ restore: bootFacts().curveOpen, fit: cam.refitHero }); // after the preset bar and MIDI learn take their Escape
showPresetMatch();
redrawBadge(); // from here on the frame loop redraws it only while it scrolls or its text changes
describeControls();
announceReady(); // the last listener is installed above

cam.initCamera({ camera, controls, renderer, stageEl });
window.addEventListener('resize', cam.onResize);
if (typeof ResizeObserver !== 'undefined') new ResizeObserver(cam.onResize).observe(stageEl);

// Handles for the browser tests and the web view's developer tools. All of them only read, except
// drawBadgeFace and redrawFace, which repaint the badge and the faceplate with what they already
// show (to time a redraw).
window.__BRV720__ = {
  CONTROLS, camera, controls,
  tour: () => ({ introActive: cam.introActive, introIdx: cam.introIdx, heroShotActive: cam.heroShotActive }),
  meter: () => ({ liveMeterIn, liveMeterOut }),
  vu: vuState,
  presets: presetState,
  hq: qualityState,
  edits: editState,
  // Frames rendered so far, of the stage and of the gauge's inset, and how often each repainted
  // canvas has been uploaded, whole or in patches (creation included); every repaint uploads
  // exactly once. The curve view's canvas is no texture: its count is of drawings.
  redraws: () => ({
    frame: renderer.info.render.frame, gauge: inset.frames(), face: face.uploads, vu: gauge.texture.version,
    badge: badge.texture.version, curve: curveDraws(),
  }),
  // True while no frame is due: nothing moves and nothing has asked for one.
  asleep: () => !looping,
  drawBadgeFace,
  redrawFace: face.redraw,
};

if (splash) {
  // The tour's first frame is drawn behind the splash while it holds, so that the shader
  // programs, the textures and the shadow map are made by the time it lifts, and the unit shows
  // at once.
  cam.onResize();
  cam.placeCamera();
  draw(null);
}
// Marks for profiling boot in the web view (and for the tests' reveal timing).
performance.mark('brv720:boot');
// A canvas face that arrived since the faceplate and the badge were drawn replaces its fallback
// on both; a face only the page's own text uses (it may load at any time) leaves them as they
// are. The whole faceplate is drawn again in the next frame, which also takes the values set
// during boot; without a new face, that frame draws only their patches.
function redrawForArrivedFaces() {
  const missing = missingCanvasFonts(document.fonts);
  if (!fallbackFaces.some((f) => !missing.includes(f))) return;
  fallbackFaces = missing;
  markFace(true);
  redrawBadge();
}
// A reopening reveals at once, with the faces the boot drew with: drawing the faceplate again
// then would only delay the first frame.
revealed.then(() => {
  performance.mark('brv720:reveal');
  redrawForArrivedFaces();
  start();
});
document.fonts?.addEventListener('loadingdone', redrawForArrivedFaces);

// Frames on demand: a request starts the loop, and the loop stops at the first frame in which
// nothing is still moving. A frame in which only some boxes changed (a knob turning, its value
// reprinted) draws only their part of the screen over the kept picture; one in which only the
// needle or the digits changed draws only the gauge's inset, and while nothing but the gauge
// moves the loop steps at the needle's frame rate, from a timer. Time is the wall clock
// from the start; while the page is hidden the loop is stopped, and the time it was hidden does
// not count as a step. The loop is the page's own: the renderer's animation loop, stopped from
// within its callback, asks for one more frame all the same and never stops.
let startMs = 0;
let lastT = 0;
let looping = false;
let frameId = 0;
let gaugeTimer = 0; // set while the loop waits for the gauge's next frame

const now = () => (performance.now() - startMs) / 1000;

function wake(urgent) {
  if (!startMs || document.hidden) return;
  if (looping) {
    // A frame of the stage is not kept waiting for the gauge's next one.
    if (urgent && gaugeTimer) {
      clearTimeout(gaugeTimer);
      gaugeTimer = 0;
      frameId = requestAnimationFrame(frame);
    }
    return;
  }
  looping = true;
  lastT = now();
  frameId = requestAnimationFrame(frame);
}

function sleep() {
  looping = false;
  cancelAnimationFrame(frameId);
  clearTimeout(gaugeTimer);
  gaugeTimer = 0;
}

document.addEventListener('visibilitychange', () => {
  if (document.hidden) sleep();
  else requestFrame();
});

// The splash and the tour play at the first opening of this instance's editor only.
function start() {
  cam.onResize();
  if (bootFacts().tourSeen) {
    cam.heroAtOnce();
  } else {
    cam.placeCamera();
    remember({ tourSeen: true });
  }
  document.getElementById('loading').hidden = true;
  startMs = performance.now();
  startVuNeedle();
  onFrameRequest(wake);
  requestFrame();
}

function frame() {
  gaugeTimer = 0;
  const t = now();
  const dt = frameDt(t, lastT);
  lastT = t;

  const faceDirty = takeFaceDirty();
  if (faceDirty) {
    if (faceDirty === 'whole') face.redraw();
    else face.update();
    describeControls();
    showPresetMatch();
  }
  const gaugeMoving = stepVu(t, dt);
  let moving = stepBadge(dt);
  if (cam.stepCamera(dt)) {
    requestFrame();
    moving = true;
  }
  const damage = takeDamage();
  if (damage.gauge && !damage.whole && !inset.draw()) damage.whole = true;
  if (damage.whole) {
    draw(null);
    inset.hide();
  } else if (damage.boxes.length > 0) {
    camera.updateMatrixWorld();
    const area = screenArea(damage.boxes, camera, stageEl.clientWidth, stageEl.clientHeight);
    if (area) draw(area);
  }
  if (moving) {
    frameId = requestAnimationFrame(frame);
  } else if (gaugeMoving) {
    // Only the gauge still moves, and it draws at most once a needle frame: the loop waits for
    // that rather than stepping at every display frame for nothing. Each of those wake-ups cost
    // the web view a rendering update, and the web view's script engine a collection after it.
    // The inset is drawn from the timer; the web view shows it at its next display frame.
    gaugeTimer = setTimeout(frame, Math.ceil((t + NEEDLE_FRAME_S - now()) * 1000));
  } else {
    looping = false;
  }
}

// Draws the whole picture, or only the area given (CSS pixels from the top left).
function draw(area) {
  const scissor = area && { x: area.x, y: stageEl.clientHeight - area.y - area.h, w: area.w, h: area.h };
  let outside = [];
  if (scissor) {
    renderer.setScissor(scissor.x, scissor.y, scissor.w, scissor.h);
    renderer.setScissorTest(true);
    scene.updateMatrixWorld();
    outside = meshesOutside(scene, camera, area, stageEl.clientWidth, stageEl.clientHeight);
  }
  for (const mesh of outside) mesh.visible = false;
  screen.begin();
  renderer.render(scene, camera);
  for (const mesh of outside) mesh.visible = true;
  renderer.setScissorTest(false);
  screen.resolve(scissor);
  copyBackdrops(area);
  picture.drew();
}
