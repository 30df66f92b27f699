// The stage's antialiasing, resolved only where a frame drew. A web view shows a multisampled
// canvas by resolving its whole drawing buffer at every frame, and in software that resolve of
// a million pixels costs more than the few boxes a turning knob redraws. So the canvas itself is
// single-sampled, and the renderer draws into a multisampled framebuffer of the same size in its
// place: three.js binds the screen's framebuffer (null) wherever it means the screen, and gets
// this one. A frame then resolves into the canvas only the area it drew; the rest of the canvas
// keeps what earlier frames resolved (its drawing buffer is preserved). The pixels are the ones
// the canvas's own antialiasing gives.
const SAMPLES = 4;

export function multisampleScreen(renderer) {
  const gl = renderer.getContext();
  const bindFramebuffer = gl.bindFramebuffer;
  const framebuffer = gl.createFramebuffer();
  const color = gl.createRenderbuffer();
  const depth = gl.createRenderbuffer();
  const colorFormat = gl.getContextAttributes().alpha ? gl.RGBA8 : gl.RGB8;
  let width = 0;
  let height = 0;

  gl.bindFramebuffer = (target, bound) => bindFramebuffer.call(gl, target, bound ?? framebuffer);

  return {
    // Before a frame: binds the framebuffer, sized as the canvas's drawing buffer (which a resize
    // of the canvas changes).
    begin() {
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, framebuffer);
      if (width === gl.drawingBufferWidth && height === gl.drawingBufferHeight) return;
      width = gl.drawingBufferWidth;
      height = gl.drawingBufferHeight;
      for (const [buffer, format] of [[color, colorFormat], [depth, gl.DEPTH_COMPONENT24]]) {
        gl.bindRenderbuffer(gl.RENDERBUFFER, buffer);
        gl.renderbufferStorageMultisample(gl.RENDERBUFFER, SAMPLES, format, width, height);
      }
      gl.bindRenderbuffer(gl.RENDERBUFFER, null);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.RENDERBUFFER, color);
      gl.framebufferRenderbuffer(gl.FRAMEBUFFER, gl.DEPTH_ATTACHMENT, gl.RENDERBUFFER, depth);
    },
    // After a frame: copies the area drawn ({ x, y, w, h } in CSS pixels from the bottom left, as
    // the renderer's scissor takes them; null for the whole picture) into the canvas. The
    // renderer's scissor test must be off. The canvas's own framebuffer stays bound until the
    // next frame: WebKit, showing the canvas with another one bound, leaves that one incomplete
    // for the frame after.
    resolve(area) {
      const ratio = renderer.getPixelRatio();
      const [x, y, w, h] = area
        ? [area.x, area.y, area.w, area.h].map((v) => Math.floor(v * ratio))
        : [0, 0, width, height];
      bindFramebuffer.call(gl, gl.READ_FRAMEBUFFER, framebuffer);
      bindFramebuffer.call(gl, gl.DRAW_FRAMEBUFFER, null);
      gl.blitFramebuffer(x, y, x + w, y + h, x, y, x + w, y + h, gl.COLOR_BUFFER_BIT, gl.NEAREST);
      bindFramebuffer.call(gl, gl.FRAMEBUFFER, null);
    },
  };
}
