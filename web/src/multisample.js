// The stage's antialiasing, resolved only where a frame drew, and shown without the web view
// taking in the whole canvas again. A web view shows a multisampled canvas by resolving its whole
// drawing buffer at every frame, and in software that resolve of a million pixels costs more than
// the few boxes a turning knob redraws. So the canvas itself is single-sampled, and the renderer
// draws into a multisampled framebuffer of the same size in its place: three.js binds the
// screen's framebuffer (null) wherever it means the screen, and gets this one.
//
// Whatever part of a WebGL canvas changed, a web view that paints in software (WebKitGTK as the
// framework sets it up) reads back and repaints the whole canvas (see readback.js). So a frame
// that drew only some boxes shows them in a 2D canvas laid over the stage: their pixels are
// resolved, read back and written there, and the WebGL canvas is left as it was. A whole frame
// resolves into the WebGL canvas and clears the overlay. The pixels are the ones the canvas's own
// antialiasing gives, in either canvas.
import { pixelCopier } from './readback.js';

const SAMPLES = 4;

export function multisampleScreen(renderer, stageEl) {
  const gl = renderer.getContext();
  const bindFramebuffer = gl.bindFramebuffer;
  const framebuffer = gl.createFramebuffer();
  const color = gl.createRenderbuffer();
  const depth = gl.createRenderbuffer();
  // The single-sampled copy a drawn box is resolved into and read back from.
  const readFramebuffer = gl.createFramebuffer();
  const readColor = gl.createRenderbuffer();
  const colorFormat = gl.getContextAttributes().alpha ? gl.RGBA8 : gl.RGB8;
  let width = 0;
  let height = 0;

  const overlay = document.createElement('canvas');
  overlay.className = 'overlay';
  overlay.setAttribute('aria-hidden', 'true');
  stageEl.append(overlay);
  const overlayCtx = overlay.getContext('2d');
  let overlaid = false; // the overlay shows something the WebGL canvas does not
  const copy = pixelCopier();

  gl.bindFramebuffer = (target, bound) => bindFramebuffer.call(gl, target, bound ?? framebuffer);

  function storage(buffer, samples, format) {
    gl.bindRenderbuffer(gl.RENDERBUFFER, buffer);
    gl.renderbufferStorageMultisample(gl.RENDERBUFFER, samples, format, width, height);
  }

  // Copies the box from the multisampled framebuffer into the bound draw framebuffer.
  function blit(x, y, w, h) {
    bindFramebuffer.call(gl, gl.READ_FRAMEBUFFER, framebuffer);
    gl.blitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, gl.COLOR_BUFFER_BIT, gl.NEAREST);
  }

  // Resolves the box (drawing-buffer pixels from the bottom left) and writes it into the overlay.
  function overlayBox(x, y, w, h) {
    bindFramebuffer.call(gl, gl.DRAW_FRAMEBUFFER, readFramebuffer);
    blit(x, y, w, h);
    bindFramebuffer.call(gl, gl.READ_FRAMEBUFFER, readFramebuffer);
    copy(gl, [x, y, w, h], overlayCtx, x, height - y - h);
    overlaid = true;
  }

  // Resolves the whole picture into the WebGL canvas, and empties the overlay.
  function resolveWhole() {
    bindFramebuffer.call(gl, gl.DRAW_FRAMEBUFFER, null);
    blit(0, 0, width, height);
    if (overlaid) overlayCtx.clearRect(0, 0, width, height);
    overlaid = false;
  }

  return {
    // Before a frame: binds the framebuffer, sized as the canvas's drawing buffer (which a resize
    // of the canvas changes).
    begin() {
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, framebuffer);
      if (width === gl.drawingBufferWidth && height === gl.drawingBufferHeight) return;
      width = gl.drawingBufferWidth;
      height = gl.drawingBufferHeight;
      storage(color, SAMPLES, colorFormat);
      storage(depth, SAMPLES, gl.DEPTH_COMPONENT24);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, color);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, depth);
      storage(readColor, 0, colorFormat);
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, readFramebuffer);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, readColor);
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, framebuffer);
      gl.bindRenderbuffer(gl.RENDERBUFFER, null);
      overlay.width = width; // which also clears it
      overlay.height = height;
      overlaid = false;
    },
    // After a frame: shows the area drawn ({ x, y, w, h } in CSS pixels from the bottom left, as
    // the renderer's scissor takes them; null for the whole picture). The renderer's scissor test
    // must be off. The canvas's own framebuffer stays bound until the next frame: WebKit, showing
    // the canvas with another one bound, leaves that one incomplete for the frame after.
    resolve(area) {
      if (area) {
        const ratio = renderer.getPixelRatio();
        const [x, y, w, h] = [area.x, area.y, area.w, area.h].map((v) => Math.floor(v * ratio));
        if (w > 0 && h > 0) overlayBox(x, y, w, h);
      } else {
        resolveWhole();
      }
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, null);
    },
    // Brings the WebGL canvas up to what the screen shows, for whatever reads it.
    settle() {
      if (!overlaid) return;
      resolveWhole();
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, null);
    },
    canvas: renderer.domElement,
    overlay,
  };
}
