// The unit model: chassis, feet, faceplate slab, screws, knobs, switches and the centre badge,
// built once at boot from primitives and canvas textures. Knob rotation and switch lamps are the
// only parts that change afterwards, drawn from the control table's values; the model never
// changes a value or talks to the processor.
import {
  AdditiveBlending, Box3, BoxGeometry, CanvasTexture, CircleGeometry, CylinderGeometry, DataTexture, Group, Mesh, MeshBasicMaterial,
  MeshPhysicalMaterial, MeshStandardMaterial, PlaneGeometry, PointLight, SRGBColorSpace, TorusGeometry, Vector2,
} from 'three';
import { RoundedBoxGeometry } from 'three/addons/geometries/RoundedBoxGeometry.js';
import { CHASSIS_H, CHASSIS_W, FEET_H, P, PD, PH, PW } from './dims.js';
import { colX, knobAngle } from './controls.js';
import { TEXH, TEXW, drawLiveText, drawPlate, liveTexts, patchBox, unionBox } from './faceplate.js';
import { requestFrame } from './clock.js';
import { buildKnurlTexture, buildPaintGrain } from './textures.js';
import { canvasTexture, remip, updateChain } from './mipmaps.js';

export const KNOB_MINI_SCALE = 0.62;
export const BUTTON_SCALE = 0.7;
export const BUTTON_MINI_SCALE = 0.55;
export const BADGE_W = 512;
export const BADGE_H = 160;

// Meshes the pointer ray is tested against; each one's userData.group leads to its control.
export const pickables = [];

const knobMats = {
  skirt: new MeshStandardMaterial({ color: 0x4b4c4e, metalness: 0.62, roughness: 0.34 }),
  trim: new MeshStandardMaterial({ color: 0xf3f5f7, metalness: 0.1, roughness: 0.4 }),
  cap: new MeshPhysicalMaterial({ color: 0x121316, metalness: 0.3, roughness: 0.32, clearcoat: 0.7, clearcoatRoughness: 0.18 }),
  pointer: new MeshStandardMaterial({ color: 0xf4f6f8, metalness: 0, roughness: 0.4, emissive: 0x1a1b1c, emissiveIntensity: 0.3 }),
};

let buttonMats = null; // made on first use: the knurl texture needs a document

// A shutter, not a dimmer: unlit must be dead matte so no highlight can read as lit. Lit, the
// lamp fills its whole glass rod with light and throws a halo round its front, so that it reads
// as lit at a glance in every web view, whatever the tone mapping makes of the lamp itself. The
// lamp is not transmissive: its glow is emissive, and any transmission would cost every frame a
// second pass over the whole scene.
const LAMP_LOOKS = {
  lit: { color: 0xf4fbff, emissive: 0xffffff, emissiveIntensity: 2.6, roughness: 0.08, clearcoat: 0.7, clearcoatRoughness: 0.08 },
  unlit: { color: 0x050506, emissive: 0x000000, emissiveIntensity: 0, roughness: 0.55, clearcoat: 0, clearcoatRoughness: 0.5 },
};
const GLASS_LOOKS = {
  lit: { emissive: 0xf2fff8, emissiveIntensity: 1.4, opacity: 0.85 },
  unlit: { emissive: 0x000000, emissiveIntensity: 0, opacity: 0.3 },
};

let haloTexture = null;

// A soft white disc fading to nothing at its rim.
function buildHaloTexture() {
  const canvas = document.createElement('canvas');
  canvas.width = canvas.height = 64;
  const ctx = canvas.getContext('2d');
  const g = ctx.createRadialGradient(32, 32, 0, 32, 32, 32);
  g.addColorStop(0, 'rgba(255,255,255,1)');
  g.addColorStop(0.45, 'rgba(235,255,244,0.55)');
  g.addColorStop(1, 'rgba(235,255,244,0)');
  ctx.fillStyle = g;
  ctx.fillRect(0, 0, 64, 64);
  return canvasTexture(canvas, SRGBColorSpace);
}

// Cylinder along the panel normal, its first radius at the outer (+z) end.
function axial(geometry) {
  return geometry.rotateX(Math.PI / 2);
}

function part(group, geometry, material, z, { shadow = false, pick = false } = {}) {
  const mesh = new Mesh(geometry, material);
  mesh.position.z = z;
  mesh.castShadow = shadow;
  if (pick) {
    mesh.userData.group = group;
    pickables.push(mesh);
  }
  group.add(mesh);
  return mesh;
}

function canvas2d(width, height) {
  const canvas = document.createElement('canvas');
  canvas.width = width;
  canvas.height = height;
  return { canvas, ctx: canvas.getContext('2d') };
}

// The faceplate's texture and its two ways of changing. `redraw` draws everything again and
// uploads the whole texture (at the reveal, and when a font arrives). `update` draws again only
// the live texts that changed, each over its own patch of the plate, and uploads only those
// patches into the texture, with the part of each mipmap level above them. `uploads` counts the
// drawings that reached the texture.
export function createFaceplate(renderer) {
  const plate = canvas2d(TEXW, TEXH);
  const face = canvas2d(TEXW, TEXH);
  const patch = canvas2d(1, 1);
  const patchTexture = new CanvasTexture(patch.canvas);
  const levelPatch = new DataTexture(); // a rectangle of a mipmap level, uploaded from its bytes
  const texture = new CanvasTexture(face.canvas);
  texture.anisotropy = 8;
  texture.colorSpace = SRGBColorSpace;
  let chain = []; // the mipmap levels above the canvas
  let shown = []; // { text, colour, box } for each live text as drawn

  const drawAll = () => {
    drawPlate(plate.ctx);
    face.ctx.drawImage(plate.canvas, 0, 0);
    shown = liveTexts().map((t) => ({ text: t.text, colour: t.colour, box: drawLiveText(face.ctx, t) }));
  };
  drawAll();
  chain = remip(texture);

  const read = (x, y, w, h) => face.ctx.getImageData(x, y, w, h);
  const uploadPatch = (box) => {
    const { x, y, w, h } = box;
    patch.canvas.width = w;
    patch.canvas.height = h;
    patch.ctx.drawImage(face.canvas, x, y, w, h, 0, 0, w, h);
    // The texture is stored bottom row first.
    renderer.copyTextureToTexture(new Vector2(x, TEXH - y - h), patchTexture, texture);
    updateChain(chain, face.canvas, box, read, true).forEach((r, i) => {
      if (r.w === 0 || r.h === 0) return;
      const level = chain[i];
      const data = new Uint8ClampedArray(4 * r.w * r.h);
      for (let row = 0; row < r.h; row++) {
        const from = 4 * ((r.y + row) * level.width + r.x);
        data.set(level.data.subarray(from, from + 4 * r.w), 4 * row * r.w);
      }
      levelPatch.image = { data, width: r.w, height: r.h };
      renderer.copyTextureToTexture(new Vector2(r.x, level.height - r.y - r.h), levelPatch, texture, i + 1);
    });
  };

  const faceplate = {
    texture,
    uploads: 1,
    redraw() {
      drawAll();
      chain = remip(texture);
      faceplate.uploads++;
      requestFrame();
    },
    update() {
      const changed = [];
      liveTexts().forEach((t, i) => {
        if (t.text === shown[i].text && t.colour === shown[i].colour) return;
        // Back to the bare plate over both the old ink and the new, then the new text.
        const { box: old } = shown[i];
        face.ctx.drawImage(plate.canvas, old.x, old.y, old.w, old.h, old.x, old.y, old.w, old.h);
        const box = drawLiveText(face.ctx, t);
        shown[i] = { text: t.text, colour: t.colour, box };
        changed.push(unionBox(old, box));
      });
      if (changed.length === 0) return;
      // A texture not yet uploaded (or due a whole upload) goes up whole first, as it is now.
      changed.forEach(uploadPatch);
      faceplate.uploads++;
      for (const box of changed) requestFrame(patchBox(box));
    },
  };
  return faceplate;
}

export function buildBody(scene, faceTexture) {
  const grain = buildPaintGrain();
  grain.repeat.set(28, 12);
  const paint = new MeshStandardMaterial({
    color: 0x121415, metalness: 0.32, roughness: 0.82, bumpMap: grain, bumpScale: 0.4, roughnessMap: grain,
  });
  const chassis = new Mesh(new RoundedBoxGeometry(CHASSIS_W, CHASSIS_H, PD, 4, 1.6), paint);
  chassis.position.set(0, 0, -1.5);
  chassis.castShadow = chassis.receiveShadow = true;
  scene.add(chassis);

  const rubber = new MeshStandardMaterial({ color: 0x0c0c0d, metalness: 0.05, roughness: 0.85 });
  const footGeo = new CylinderGeometry(3.2, 3.6, FEET_H, 20);
  for (const x of [-1, 1]) {
    for (const z of [-PD / 2 + 14 - 1.5, PD / 2 - 14 - 1.5]) {
      const foot = new Mesh(footGeo, rubber);
      foot.position.set(x * (CHASSIS_W / 2 - 7), -CHASSIS_H / 2 - FEET_H / 2, z);
      foot.castShadow = true;
      scene.add(foot);
    }
  }

  const front = new MeshPhysicalMaterial({
    color: 0xffffff, map: faceTexture, metalness: 0.2, roughness: 0.42, clearcoat: 0.65, clearcoatRoughness: 0.22,
  });
  const edge = new MeshStandardMaterial({ color: 0x0a0c0c, metalness: 0.5, roughness: 0.5 });
  const slab = new Mesh(new BoxGeometry(PW, PH, 1.6), [edge, edge, edge, edge, front, edge]);
  slab.position.z = PD / 2 + 0.8;
  slab.castShadow = slab.receiveShadow = true;
  scene.add(slab);

  const screwMat = new MeshStandardMaterial({ color: 0x2a2c2c, metalness: 0.9, roughness: 0.3 });
  const screwGeo = axial(new CylinderGeometry(1.6, 1.6, 1, 16));
  for (const [x, y] of [[6, 126], [70.2, 126], [6, 7], [70.2, 7]]) {
    const screw = new Mesh(screwGeo, screwMat);
    screw.position.copy(P(x, y, 0.9));
    scene.add(screw);
  }
}

export function buildBadge(scene) {
  const canvas = document.createElement('canvas');
  canvas.width = BADGE_W;
  canvas.height = BADGE_H;
  const texture = canvasTexture(canvas, SRGBColorSpace);

  const plate = new Mesh(
    new RoundedBoxGeometry(47.5, 14.4, 1.2, 3, 0.9),
    new MeshStandardMaterial({ color: 0x0d0f10, metalness: 0.4, roughness: 0.5 }),
  );
  plate.position.copy(P(38.1, 74, 0.6));
  plate.castShadow = true;

  // Where the canvas stays transparent the dark plate shows through the glass.
  const glass = new Mesh(new PlaneGeometry(43.75, 12.75), new MeshPhysicalMaterial({
    color: 0xffffff, map: texture, emissiveMap: texture, emissive: 0x20ea73, emissiveIntensity: 0.32,
    metalness: 0.05, roughness: 0.25, transparent: true, clearcoat: 1, clearcoatRoughness: 0.1,
  }));
  glass.position.copy(P(38.1, 74, 1.28));

  const glow = new PointLight(0x20ea73, 0.5, 30, 2);
  glow.position.copy(P(38.1, 74, 4));
  scene.add(plate, glass, glow);
  return { canvas, texture, glow };
}

function controlGroup(scene, c, kind, scale) {
  const group = new Group();
  group.position.copy(P(colX(c), c.y, 0));
  group.scale.setScalar(scale);
  group.userData = { control: c, kind };
  c.group = group;
  scene.add(group);
  return group;
}

export function buildKnob(scene, c) {
  const g = controlGroup(scene, c, 'knob', c.mini ? KNOB_MINI_SCALE : 1);
  part(g, axial(new CylinderGeometry(5.3, 5.5, 3.0, 40)), knobMats.skirt, 1.5, { shadow: true, pick: true });
  part(g, new TorusGeometry(4.15, 0.2, 8, 40), knobMats.trim, 3.05);
  part(g, axial(new CylinderGeometry(3.7, 3.9, 5.0, 36)), knobMats.cap, 5.5, { shadow: true, pick: true });
  part(g, new CircleGeometry(3.65, 36), knobMats.skirt, 8.02, { pick: true });
  const pointer = part(g, new BoxGeometry(0.7, 3.3, 0.5), knobMats.pointer.clone(), 8.35, { pick: true });
  pointer.position.y = 2.7;
  g.rotation.z = knobAngle(c.p);
}

export function buildButton(scene, c) {
  if (!buttonMats) {
    const knurl = buildKnurlTexture();
    buttonMats = {
      body: new MeshStandardMaterial({ color: 0x232426, metalness: 0.3, roughness: 0.6, map: knurl, bumpMap: knurl, bumpScale: 0.22 }),
      collar: new MeshStandardMaterial({ color: 0xe7e9ec, metalness: 0.88, roughness: 0.2 }),
    };
  }
  const g = controlGroup(scene, c, 'button', BUTTON_SCALE * (c.mini ? BUTTON_MINI_SCALE : 1));
  part(g, axial(new CylinderGeometry(4.4, 4.6, 3.6, 36)), buttonMats.body, 1.8, { shadow: true, pick: true });
  part(g, axial(new CylinderGeometry(3.15, 3.2, 0.5, 32)), buttonMats.collar, 3.85, { pick: true });
  // A plain alpha-blended rod, not a refracting one: the lamp glows from 5 mm inside it.
  c.glassMat = new MeshPhysicalMaterial({
    color: 0x0a0c0d, metalness: 0, roughness: 0.16, clearcoat: 0.5, clearcoatRoughness: 0.3, transparent: true,
  });
  part(g, axial(new CylinderGeometry(2.9, 3.0, 6.0, 32)), c.glassMat, 7.1, { pick: true });
  c.ledMat = new MeshPhysicalMaterial({ metalness: 0 });
  part(g, axial(new CylinderGeometry(1.5, 1.5, 0.8, 24)), c.ledMat, 5.1, { pick: true });
  haloTexture ||= buildHaloTexture();
  c.halo = part(g, new CircleGeometry(4.6, 32), new MeshBasicMaterial({
    map: haloTexture, transparent: true, blending: AdditiveBlending, depthWrite: false, toneMapped: false, opacity: 0.75,
  }), 10.2);
  setLampLook(c, false);
}

function setLampLook(c, lit) {
  const look = LAMP_LOOKS[lit ? 'lit' : 'unlit'];
  const glass = GLASS_LOOKS[lit ? 'lit' : 'unlit'];
  c.glassMat.emissive.set(glass.emissive);
  c.glassMat.emissiveIntensity = glass.emissiveIntensity;
  c.glassMat.opacity = glass.opacity;
  c.halo.visible = lit;
  const mat = c.ledMat;
  mat.color.set(look.color);
  mat.emissive.set(look.emissive);
  mat.emissiveIntensity = look.emissiveIntensity;
  mat.roughness = look.roughness;
  mat.clearcoat = look.clearcoat;
  mat.clearcoatRoughness = look.clearcoatRoughness;
  requestFrame();
}

// A switch's lamp as its control's state says.
export function drawSwitch(c) {
  setLampLook(c, c.lit);
}

// A knob turned to its control's position: only its own place on the screen changes (it is round,
// so its shadow stays).
export function drawKnob(c) {
  c.group.rotation.z = knobAngle(c.p);
  requestFrame(new Box3().setFromObject(c.group));
}
