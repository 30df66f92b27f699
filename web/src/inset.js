// The gauge's inset: a small canvas over the VU gauge that shows the swinging needle on its own.
// In software every pixel of the gauge's lit and glazed face is dear, so a frame in which only
// the needle or the digits changed is drawn by a small renderer of its own instead of the stage's.
// That renderer's canvas is never put on the page: its pixels are shown through a 2D canvas. It
// renders the gauge's face, needle and glass with the stage's lights, camera, environment and tone
// mapping, clipped to the rectangle of the glass inside which nothing but the needle and the
// digits changes: there its picture and the stage's are the same but for them. A whole frame of
// the stage shows the needle where it is and takes the inset away.
import { WebGLRenderer } from 'three';
import { bufferRatio, environmentTexture, toScreen } from './stage.js';
import { pixelCopier } from './readback.js';

// The layer of the meshes drawn in the inset, and of the lights that reach them.
const INSET_LAYER = 1;

// Takes the part of the scene that changes ({ meshes, corners }: the meshes drawn, and the
// corners of the convex area on the screen outside which they do not change).
export function createInset(stageEl, stage, stageEnvironment, scene, camera, { meshes, corners }) {
  for (const mesh of meshes) mesh.layers.enable(INSET_LAYER);
  // Every light reaches the inset's meshes as it reaches the stage's.
  scene.traverse((o) => {
    if (o.isLight) o.layers.enable(INSET_LAYER);
  });
  const renderer = new WebGLRenderer({ antialias: true, alpha: true });
  renderer.toneMapping = stage.toneMapping;
  renderer.outputColorSpace = stage.outputColorSpace;
  const gl = renderer.getContext();
  const canvas = document.createElement('canvas');
  canvas.className = 'inset';
  const ctx = canvas.getContext('2d');
  const copy = pixelCopier();
  const show = (on) => {
    canvas.style.display = on ? 'block' : 'none';
  };
  show(false);
  stageEl.appendChild(canvas);
  // The stage's environment map, uploaded into this context.
  const environment = environmentTexture(stageEnvironment);
  const view = camera.clone();
  let placed = '';
  let frames = 0;

  // The corners on the screen, in CSS pixels from the stage's top left; null when one of them is
  // behind the camera.
  function outline(width, height) {
    const points = corners.map((corner) => toScreen(corner, camera, width, height));
    return points.includes(null) ? null : points;
  }

  // Sizes and places the canvas over the rectangle, clipped to the outline; only when they
  // changed, since resizing a canvas reallocates its drawing buffer.
  function place(points, x, y, w, h, ratio) {
    const key = `${x},${y},${w},${h},${ratio}`;
    if (key === placed) return;
    placed = key;
    renderer.setPixelRatio(ratio);
    renderer.setSize(w, h, false);
    canvas.width = gl.drawingBufferWidth;
    canvas.height = gl.drawingBufferHeight;
    canvas.style.width = `${w}px`;
    canvas.style.height = `${h}px`;
    canvas.style.left = `${x}px`;
    canvas.style.top = `${y}px`;
    canvas.style.clipPath = `polygon(${points.map(([px, py]) => `${px - x}px ${py - y}px`).join(',')})`;
  }

  return {
    // Draws the gauge into the inset and shows it. False when the gauge cannot be shown this way
    // (it reaches behind the camera): the stage must draw a whole frame.
    draw() {
      const width = stageEl.clientWidth;
      const height = stageEl.clientHeight;
      camera.updateMatrixWorld();
      const points = outline(width, height);
      if (!points) return false;
      const xs = points.map((p) => p[0]);
      const ys = points.map((p) => p[1]);
      const x = Math.max(0, Math.floor(Math.min(...xs)));
      const y = Math.max(0, Math.floor(Math.min(...ys)));
      const w = Math.min(width, Math.ceil(Math.max(...xs))) - x;
      const h = Math.min(height, Math.ceil(Math.max(...ys))) - y;
      if (w <= 0 || h <= 0) return true; // off the screen: nothing to show
      place(points, x, y, w, h, bufferRatio(width, height));
      view.copy(camera);
      view.layers.set(INSET_LAYER);
      view.setViewOffset(width, height, x, y, w, h);
      renderer.toneMappingExposure = stage.toneMappingExposure;
      const { background, environment: shown } = scene;
      scene.background = null;
      scene.environment = environment;
      renderer.render(scene, view);
      scene.background = background;
      scene.environment = shown;
      // Where the glass lies over the face every pixel is opaque.
      copy(gl, [0, 0, canvas.width, canvas.height], ctx, 0, 0);
      show(true);
      frames += 1;
      return true;
    },
    hide() {
      show(false);
    },
    frames: () => frames,
  };
}
