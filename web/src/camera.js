// Camera framing, the opening tour and resize handling. The unit is fitted to whatever window
// the host gives the editor; the tour's three close-ups are fixed world positions.
import { Vector3 } from 'three';
import { OrbitControls } from 'three/addons/controls/OrbitControls.js';
import { CHASSIS_W, FACE_Z, PH, PW } from './dims.js';
import { FOV, bufferRatio } from './stage.js';
import { requestFrame } from './clock.js';

export const ORBIT_TARGET = new Vector3(0, 6, 0);
export const HERO_TARGET = new Vector3(0, -1.5, 18);
export const HERO_AZIMUTH = -2.5 * Math.PI / 180;
export const HERO_MOVE_S = 1.1;
export const INTRO_HOLD = 4.4;
export const INTRO_RATE = 0.55; // 1/s: the tour closes in on each shot with a ~1.8 s time constant

export const INTRO_SHOTS = [
  {
    pos: new Vector3(-95, 34, 205), look: new Vector3(-25, -4, 40), kicker: 'INPUT STAGE',
    caption: 'Drive, mix and output gain staging, read live on the VU meter above.',
  },
  {
    pos: new Vector3(150, 46, 235), look: new Vector3(13, -4, 40), kicker: 'EQ SECTION',
    caption: 'A three-band parametric EQ, LOW, MID and HIGH stacked top to bottom, each with its own frequency, Q and gain, plus a high-pass filter and saturation.',
  },
  {
    pos: new Vector3(18, 20, 255), look: new Vector3(0, 7, 0), kicker: 'SAVE YOUR SETTINGS',
    caption: 'The centre screen shows the loaded preset. Step through presets with the arrows above it, or press SAVE and type a name to keep your own.',
  },
];

// Distance at which a subject of that real size just fits a view of the given aspect, whichever
// of its width or height is the tighter constraint.
export function fitDistance(widthMm, heightMm, aspect) {
  const v = FOV * Math.PI / 180;
  const h = 2 * Math.atan(Math.tan(v / 2) * aspect);
  return Math.max((heightMm / 2) / Math.tan(v / 2), (widthMm / 2) / Math.tan(h / 2));
}

// One frame of the tour's clock: the shot shown and the time spent on it after dt seconds. A
// long step carries its remainder into the next shot, or past several, so the tour keeps to the
// wall clock at any frame rate.
export function introClock(idx, timer, dt) {
  let t = timer + dt;
  let i = idx;
  while (t > INTRO_HOLD) {
    if (i === INTRO_SHOTS.length - 1) return { idx: i, timer: 0, done: true };
    i += 1;
    t -= INTRO_HOLD;
  }
  return { idx: i, timer: t, done: false };
}

export function approachFraction(dt) {
  return 1 - Math.exp(-INTRO_RATE * dt);
}

// Ease-out cubic: the hero move starts at the tour's speed and settles without a bump.
export function heroEase(p) {
  return 1 - (1 - p) ** 3;
}

export let introActive = true;
export let introIdx = 0;
export let introTimer = 0;
export let heroShotActive = false;
let heroTween = null;
let heroPosition = null; // where the hero framing puts the camera, as last fitted

let camera = null;
let controls = null;
let renderer = null;
let stageEl = null;
let hud = null;

export function createOrbit(cam, canvas) {
  const c = new OrbitControls(cam, canvas);
  c.enableDamping = true;
  c.dampingFactor = 0.08;
  c.enablePan = false;
  c.minDistance = 225;
  c.maxDistance = 620;
  c.minPolarAngle = 1.12;
  c.maxPolarAngle = 1.68;
  c.minAzimuthAngle = -1.0;
  c.maxAzimuthAngle = 1.0;
  c.target.copy(ORBIT_TARGET);
  c.enabled = false;
  c.addEventListener('change', () => requestFrame());
  return c;
}

export function initCamera(opts) {
  ({ camera, controls, renderer, stageEl } = opts);
  hud = {
    intro: document.getElementById('introHud'),
    kicker: document.getElementById('introKicker'),
    body: document.getElementById('introBody'),
    bottom: document.getElementById('hudBottom'),
    bar: document.getElementById('presetHud'),
  };
  document.getElementById('introSkip').addEventListener('click', endIntro);
}

function aim(target) {
  controls.target.copy(target);
  camera.lookAt(controls.target);
}

export function placeCamera() {
  const d = fitDistance(CHASSIS_W * 1.9, PH * 1.55, camera.aspect);
  camera.position.set(0.42 * d, 22, 0.92 * d);
  aim(ORBIT_TARGET);
  controls.update();
}

// The screen heights taken by the preset bar at the top and the bottom bar (the curve view when
// open, the readout and the hint) at the bottom.
function hudMargins() {
  const h = stageEl.clientHeight;
  return { top: Math.max(0, hud.bar.getBoundingClientRect().bottom), bottom: Math.max(0, h - hud.bottom.getBoundingClientRect().top) };
}

// The unit is fitted to the band between the preset bar and the bottom bar: the fit treats that
// band as the whole height, at the distance of the faceplate (which stands well in front of the
// point the camera looks at), and the view is raised or lowered to centre the unit in the band.
export function placeHeroShot() {
  const h = Math.max(1, stageEl.clientHeight);
  const { top, bottom } = hudMargins();
  const band = Math.max(0.25, (h - top - bottom) / h);
  const faceAhead = FACE_Z - HERO_TARGET.z;
  const faceD = fitDistance(PW * 1.15, PH * 1.12 / band, camera.aspect);
  const d = faceD + faceAhead;
  const lift = (top - bottom) / 2 / h * 2 * faceD * Math.tan(FOV * Math.PI / 360);
  const target = HERO_TARGET.clone().setY(HERO_TARGET.y + lift);
  camera.position.set(
    target.x + Math.sin(HERO_AZIMUTH) * d,
    target.y + 0.05 * d,
    target.z + Math.cos(HERO_AZIMUTH) * d,
  );
  aim(target);
  controls.update();
  heroPosition = camera.position.clone();
}

// True while the camera rests in the hero framing: not in the tour or on its way, and not zoomed.
export function atHero() {
  return heroShotActive && !heroTween && camera.position.distanceToSquared(heroPosition) < 1e-6;
}

export function updateIntro(dt) {
  const shot = INTRO_SHOTS[introIdx];
  const f = approachFraction(dt);
  camera.position.lerp(shot.pos, f);
  controls.target.lerp(shot.look, f);
  camera.lookAt(controls.target);

  const next = introClock(introIdx, introTimer, dt);
  if (next.done) {
    endIntro();
    return;
  }
  if (next.idx !== introIdx) {
    hud.kicker.textContent = INTRO_SHOTS[next.idx].kicker;
    hud.body.textContent = INTRO_SHOTS[next.idx].caption;
  }
  introIdx = next.idx;
  introTimer = next.timer;
}

// A reopening: straight to the locked hero framing, no tour.
export function heroAtOnce() {
  introActive = false;
  hud.intro.hidden = true;
  hud.bottom.hidden = false;
  placeHeroShot();
  lockHero();
}

export function endIntro() {
  if (!introActive) return;
  introActive = false;
  hud.intro.hidden = true;
  hud.bottom.hidden = false;
  beginHeroTransition();
  requestFrame();
}

// One continuous move from wherever the tour or the skip left the camera: the end point comes
// from placing the hero shot (which the orbit controller also limits), then the pose is restored.
function beginHeroTransition() {
  const fromPos = camera.position.clone();
  const fromTarget = controls.target.clone();
  placeHeroShot();
  const toPos = camera.position.clone();
  const toTarget = controls.target.clone();
  camera.position.copy(fromPos);
  aim(fromTarget);
  heroTween = { fromPos, fromTarget, toPos, toTarget, elapsed: 0 };
}

function lockHero() {
  heroTween = null;
  heroShotActive = true;
  controls.enabled = true;
  controls.enableRotate = false;
}

export function updateHeroTransition(dt) {
  heroTween.elapsed += dt;
  const p = Math.min(1, heroTween.elapsed / HERO_MOVE_S);
  const e = heroEase(p);
  camera.position.lerpVectors(heroTween.fromPos, heroTween.toPos, e);
  controls.target.lerpVectors(heroTween.fromTarget, heroTween.toTarget, e);
  camera.lookAt(controls.target);
  if (p >= 1) lockHero();
}

// The frame loop's camera step; true while the camera is moving.
export function stepCamera(dt) {
  if (introActive) updateIntro(dt);
  else if (heroTween) updateHeroTransition(dt);
  else return controls.update();
  return true;
}

// The bottom bar's height changed (the curve view opened or closed in it): the unit is fitted to
// the new band. During the tour, which keeps the bottom bar hidden, that ends the tour as a skip
// does, so the view shows at once.
export function refitHero() {
  if (introActive) {
    endIntro();
    return;
  }
  if (heroTween) lockHero();
  placeHeroShot();
  requestFrame();
}

export function onResize() {
  const w = stageEl.clientWidth;
  const h = stageEl.clientHeight;
  camera.aspect = w / Math.max(1, h);
  camera.updateProjectionMatrix();
  renderer.setPixelRatio(bufferRatio(w, h));
  renderer.setSize(w, h, false);
  requestFrame();
  if (introActive) return; // the tour's shots are fixed positions
  if (heroTween) lockHero();
  placeHeroShot(); // re-fitted to the new aspect; this also undoes any zoom
}
