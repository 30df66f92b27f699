// Renderer, scene, camera, image-based lighting, lights and floor.
import {
  ACESFilmicToneMapping, Color, CubeUVReflectionMapping, DataTexture, DataUtils, DirectionalLight, Fog,
  Frustum, HalfFloatType, HemisphereLight, LinearFilter, LinearSRGBColorSpace, Matrix4, Mesh, MeshStandardMaterial,
  PCFSoftShadowMap, PerspectiveCamera, PlaneGeometry, PMREMGenerator, RGBAFormat, Scene, Vector3, WebGLRenderer,
} from 'three';
import { RoomEnvironment } from 'three/addons/environments/RoomEnvironment.js';
import { CHASSIS_H, FEET_H } from './dims.js';
import { multisampleScreen } from './multisample.js';

export const VOID = 0x050606;
export const FOV = 30;
export const START_EXPOSURE = 1.12;
// The blur of the room that lights the reflections (the environment map's sigma).
export const ENVIRONMENT_BLUR = 0.045;
// The drawing buffer's ceiling: the editor's opening size at two device pixels per CSS pixel.
export const MAX_BUFFER_PIXELS = 1280 * 1760;

// Device pixels per CSS pixel for a canvas of that CSS size: the screen's, at most 2, and lower
// where the buffer would pass its ceiling.
export function bufferRatio(w, h, dpr = globalThis.devicePixelRatio || 1) {
  return Math.min(dpr, 2, Math.sqrt(MAX_BUFFER_PIXELS / Math.max(1, w * h)));
}

// CSS pixels round a changed part of the picture that are drawn again with it: the antialiased
// edges and the rounding of the drawing buffer's pixel ratio.
const AREA_PAD = 2;

// Where a point of the world falls on a canvas of that CSS size ([x, y] from the top left), or
// null when it lies behind the camera's near plane. The camera's matrices must be current.
export function toScreen(point, camera, width, height) {
  const v = new Vector3().copy(point).applyMatrix4(camera.matrixWorldInverse);
  if (v.z > -camera.near) return null;
  v.applyMatrix4(camera.projectionMatrix);
  return [(v.x + 1) / 2 * width, (1 - v.y) / 2 * height];
}

// The screen rectangle ({ x, y, w, h } in CSS pixels from the top left, whole pixels, within the
// canvas) that holds every box as the camera sees it, or null when none of them is seen. A box
// that reaches behind the camera is given the whole canvas.
export function screenArea(boxes, camera, width, height) {
  let x0 = Infinity;
  let y0 = Infinity;
  let x1 = -Infinity;
  let y1 = -Infinity;
  const corner = new Vector3();
  for (const b of boxes) {
    if (b.isEmpty()) continue;
    for (let i = 0; i < 8; i++) {
      corner.set(i & 1 ? b.max.x : b.min.x, i & 2 ? b.max.y : b.min.y, i & 4 ? b.max.z : b.min.z);
      const at = toScreen(corner, camera, width, height);
      if (!at) return { x: 0, y: 0, w: width, h: height };
      const [sx, sy] = at;
      x0 = Math.min(x0, sx);
      x1 = Math.max(x1, sx);
      y0 = Math.min(y0, sy);
      y1 = Math.max(y1, sy);
    }
  }
  const left = Math.max(0, Math.floor(x0 - AREA_PAD));
  const top = Math.max(0, Math.floor(y0 - AREA_PAD));
  const right = Math.min(width, Math.ceil(x1 + AREA_PAD));
  const bottom = Math.min(height, Math.ceil(y1 + AREA_PAD));
  return right > left && bottom > top ? { x: left, y: top, w: right - left, h: bottom - top } : null;
}

// The meshes that draw nothing inside the area ({ x, y, w, h } in CSS pixels from the top left)
// of a canvas of that size, as the camera sees them: a frame that draws only that area leaves
// them out, since in software each mesh drawn costs its vertices and its draw call wherever its
// pixels fall. A mesh is left out only when its bounding sphere lies wholly outside the area's
// frustum. The camera's matrices must be current.
const areaView = new PerspectiveCamera();
const areaFrustum = new Frustum();
const areaMatrix = new Matrix4();
export function meshesOutside(scene, camera, area, width, height) {
  areaView.copy(camera);
  areaView.setViewOffset(width, height, area.x, area.y, area.w, area.h);
  areaFrustum.setFromProjectionMatrix(areaMatrix.multiplyMatrices(areaView.projectionMatrix, camera.matrixWorldInverse));
  const outside = [];
  scene.traverseVisible((o) => {
    if (o.isMesh && o.frustumCulled && !areaFrustum.intersectsObject(o)) outside.push(o);
  });
  return outside;
}

// Takes the environment map a former opening made (see makeEnvironment), when there is one.
export function createStage(stageEl, keptEnvironment) {
  // The drawing buffer is kept from frame to frame: it holds the picture the multisampled one last
  // resolved into it whole, while the boxes drawn since show over it (see multisample.js). It is
  // single-sampled and needs no depth.
  const renderer = new WebGLRenderer({ depth: false, stencil: false, preserveDrawingBuffer: true });
  renderer.setPixelRatio(bufferRatio(window.innerWidth, window.innerHeight));
  renderer.shadowMap.enabled = true;
  // Nothing that casts a shadow moves once built (a knob turns about its own axis): the map is
  // drawn for the first frame and kept.
  renderer.shadowMap.autoUpdate = false;
  renderer.shadowMap.needsUpdate = true;
  renderer.shadowMap.type = PCFSoftShadowMap;
  renderer.toneMapping = ACESFilmicToneMapping;
  renderer.toneMappingExposure = START_EXPOSURE;
  stageEl.appendChild(renderer.domElement);
  const screen = multisampleScreen(renderer, stageEl);

  const scene = new Scene();
  scene.background = new Color(VOID);
  scene.fog = new Fog(VOID, 600, 1600);
  const environment = keptEnvironment ?? makeEnvironment(renderer);
  scene.environment = environmentTexture(environment);

  const camera = new PerspectiveCamera(FOV, window.innerWidth / Math.max(1, window.innerHeight), 1, 4000);
  return { renderer, screen, scene, camera, environment };
}

// The environment map, { width, height, data }: the blurred room that lights the reflections, as
// half floats (four to a pixel, rows from the bottom). Making it takes most of a second in
// software, so it is made once and kept as data: every context that shows the unit (the stage,
// the gauge's inset) and every later opening uploads the same pixels. The map's half floats are
// read back as floats (the read a float target always allows) and packed again, a round trip
// that keeps every value.
function makeEnvironment(renderer) {
  const pmrem = new PMREMGenerator(renderer);
  const target = pmrem.fromScene(new RoomEnvironment(renderer), ENVIRONMENT_BLUR);
  pmrem.dispose();
  const { width, height } = target;
  const floats = new Float32Array(width * height * 4);
  const gl = renderer.getContext();
  renderer.setRenderTarget(target);
  gl.readPixels(0, 0, width, height, gl.RGBA, gl.FLOAT, floats);
  renderer.setRenderTarget(null);
  target.dispose();
  const data = new Uint16Array(floats.length);
  for (let i = 0; i < floats.length; i++) data[i] = DataUtils.toHalfFloat(floats[i]);
  return { width, height, data };
}

// The environment map as a texture of the renderer that draws with it.
export function environmentTexture({ width, height, data }) {
  const texture = new DataTexture(data, width, height, RGBAFormat, HalfFloatType, CubeUVReflectionMapping);
  texture.magFilter = LinearFilter;
  texture.minFilter = LinearFilter;
  texture.colorSpace = LinearSRGBColorSpace;
  texture.needsUpdate = true;
  return texture;
}

export function buildLights(scene) {
  const key = new DirectionalLight(0xfff2e6, 2.6);
  key.position.set(220, 260, 260);
  key.castShadow = true;
  key.shadow.mapSize.set(2048, 2048);
  key.shadow.bias = -0.0004;
  key.shadow.normalBias = 0.02;
  key.shadow.radius = 3.5;
  // The default shadow frustum is far smaller than the chassis and leaves a clamped patch on the floor.
  const sc = key.shadow.camera;
  sc.left = -150;
  sc.right = 150;
  sc.top = 150;
  sc.bottom = -150;
  sc.near = 10;
  sc.far = 900;
  sc.updateProjectionMatrix();

  const fill = new DirectionalLight(0x8fd7ff, 0.55);
  fill.position.set(-260, 140, 120);
  const rim = new DirectionalLight(0x20ea73, 0.16);
  rim.position.set(0, 120, -260);
  scene.add(key, fill, rim, new HemisphereLight(0x323836, 0x060706, 0.4));
  return { rim };
}

export function buildFloor(scene) {
  const floor = new Mesh(
    new PlaneGeometry(2400, 2400),
    new MeshStandardMaterial({ color: 0x08090a, metalness: 0.05, roughness: 0.9 }),
  );
  floor.rotation.x = -Math.PI / 2;
  floor.position.y = -CHASSIS_H / 2 - FEET_H;
  floor.receiveShadow = true;
  scene.add(floor);
}
