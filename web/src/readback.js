// Pixels of a WebGL framebuffer written into a 2D canvas. A web view that paints in software
// reads back and repaints a whole WebGL canvas it shows at each frame in which anything was drawn
// into it, where it copies only the new pixels of a 2D canvas: a small part of the picture drawn
// again is cheaper shown through a 2D canvas.

// A copier keeps its buffers from one copy to the next.
export function pixelCopier() {
  let pixels = new Uint8Array(0);
  let image = null;
  // Copies the box (x, y, w, h: pixels from the bottom left) of the framebuffer bound for
  // reading into the 2D context at (dx, dy) (pixels from the top left). The framebuffer's pixels
  // must be opaque, or not premultiplied.
  return (gl, [x, y, w, h], ctx, dx, dy) => {
    const row = w * 4;
    if (pixels.length < row * h) pixels = new Uint8Array(row * h);
    gl.readPixels(x, y, w, h, gl.RGBA, gl.UNSIGNED_BYTE, pixels);
    if (!image || image.width !== w || image.height !== h) image = new ImageData(w, h);
    // GL's rows come bottom up.
    for (let r = 0; r < h; r++) image.data.set(pixels.subarray((h - 1 - r) * row, (h - r) * row), r * row);
    ctx.putImageData(image, dx, dy);
  };
}
