// Prints what the panel costs in headed Chromium (software GL under Xvfb) at the editor's opening
// size of 640 x 880, bridged to a stand-in processor: the CPU time of every browser process over
// 20 s at rest in the hero framing with silent input, and over 5 s while live meter levels move
// the needle (with the frames drawn per second); the time of a frame that carries
// one DRIVE detent (its faceplate patch and the knob); frames per second during a DRIVE drag.
// Given several builds of the page (each a folder of the nine files), it measures them one after
// the other in the same browser, so that a before and an after meet the same load.
//
//   node tools/idle-figures.mjs [BUILD ...]   (without one: BRV720_WEB_DIR, or a fresh build, as in the tests)
import { readFileSync, readdirSync } from 'node:fs';
import { builtWebDir, launchChromium, openPanel, screenPoint, serve, skipToHero, waitForReveal } from '../test-support/harness.mjs';

const SECONDS = 5;
const IDLE_SECONDS = 20;
const TICKS_PER_S = 100; // clock ticks of /proc's CPU times

const builds = process.argv.slice(2);
const web = builds.length ? null : await builtWebDir();
const browser = await launchChromium();

// The user and system CPU seconds of every browser process: all descendants of this script but
// the X server.
function browserCpuSeconds(rootPid = process.pid) {
  const procs = new Map();
  for (const name of readdirSync('/proc')) {
    if (!/^\d+$/.test(name)) continue;
    try {
      const stat = readFileSync(`/proc/${name}/stat`, 'utf8');
      const comm = stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'));
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      procs.set(Number(name), { comm, ppid: Number(fields[1]), cpu: Number(fields[11]) + Number(fields[12]) });
    } catch { /* gone meanwhile */ }
  }
  const inTree = (pid) => {
    for (let p = pid; p > 1; p = procs.get(p)?.ppid ?? 0) if (p === rootPid) return true;
    return false;
  };
  let ticks = 0;
  for (const [pid, { comm, cpu }] of procs) if (pid !== rootPid && comm !== 'Xvfb' && inTree(pid)) ticks += cpu;
  return ticks / TICKS_PER_S;
}

// Frames drawn so far, of the stage or of the gauge's inset (a build without one has none).
const framesNow = (page) => page.evaluate(() => {
  const { frame, gauge = 0 } = __BRV720__.redraws();
  return frame + gauge;
});

// Rendered frames per second over SECONDS while `during` runs in the page on every animation frame.
async function fpsWhile(page, during) {
  const f0 = await framesNow(page);
  const t0 = Date.now();
  await page.evaluate(({ seconds, body }) => new Promise((resolve) => {
    const step = new Function('i', body);
    const end = performance.now() + seconds * 1000;
    let i = 0;
    const tick = () => {
      if (performance.now() >= end) { resolve(); return; }
      step(i++);
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }), { seconds: SECONDS, body: during });
  return (await framesNow(page) - f0) / ((Date.now() - t0) / 1000);
}

async function measure(dir) {
  const server = await serve(dir);
  const panel = await openPanel(browser, server.url, { bridge: { initialisationData: {} } });
  const { page } = panel;
  try {
    await waitForReveal(page);
    await skipToHero(page);
    await page.evaluate(() => __test.deliver('meter', { in: 0, out: 0 }));
    // The needle falls to rest, and the lights come to silence.
    await page.waitForFunction(() => __BRV720__.asleep(), null, { timeout: 60000 });

    const cpu0 = browserCpuSeconds();
    await page.waitForTimeout(IDLE_SECONDS * 1000);
    const idleCpu = browserCpuSeconds() - cpu0;
    console.log(`idle in the hero framing, silent input: ${(100 * idleCpu / IDLE_SECONDS).toFixed(1)} % of one core (all browser processes, ${IDLE_SECONDS} s)`);

    // Live levels that keep the needle swinging: a new level every animation frame, swinging
    // round the level the glow shows, as programme material does.
    const needleCpu0 = browserCpuSeconds();
    const needleT0 = Date.now();
    const needleFps = await fpsWhile(page, "__test.deliver('meter', { in: 0.5 + 0.4 * Math.sin(i / 3), out: 0.5 })");
    const needleCpu = (browserCpuSeconds() - needleCpu0) / ((Date.now() - needleT0) / 1000);
    console.log(`needle moving with live levels: ${(100 * needleCpu).toFixed(1)} % of one core (all browser processes), ${needleFps.toFixed(1)} frames per second`);
    await page.evaluate(() => __test.deliver('meter', { in: 0, out: 0 }));
    await page.waitForFunction(() => __BRV720__.asleep(), null, { timeout: 60000 });
    const detentFps = await fpsWhile(page, "__test.deliver('params', [{ id: 'drive', value: i % 2 ? 3 : 4 }])");
    console.log(`a frame carrying one DRIVE detent (faceplate patch and knob): ${(1000 / detentFps).toFixed(0)} ms (${detentFps.toFixed(1)} frames per second with one in every frame)`);

    // A real drag on DRIVE with the needle at rest, every pointer move a whole dB (15 px) up or
    // down, the next move 16 ms after the last went through: the frames drawn per second, and the
    // moves, which the page's input handling paces.
    await page.waitForFunction(() => __BRV720__.asleep());
    const at = await screenPoint(page, 13, 53, 8);
    await page.mouse.move(at.x, at.y);
    await page.mouse.down();
    const f0 = await framesNow(page);
    const t0 = Date.now();
    let moves = 0;
    for (; Date.now() - t0 < SECONDS * 1000; moves++) {
      await page.mouse.move(at.x, at.y - 15 * (moves % 8));
      await page.waitForTimeout(16);
    }
    const seconds = (Date.now() - t0) / 1000;
    const dragFps = (await framesNow(page) - f0) / seconds;
    await page.mouse.up();
    console.log(`DRIVE drag: ${dragFps.toFixed(1)} frames per second (${(moves / seconds).toFixed(1)} detents per second)`);

    // The same drag with its pointer events dispatched inside the page, a detent on every
    // animation frame: what the page can draw, whatever pace the input arrives at.
    await page.waitForFunction(() => __BRV720__.asleep());
    const pointer = (type, y) => `document.querySelector('#stage canvas').dispatchEvent(new PointerEvent('${type}',
      { clientX: ${at.x}, clientY: ${y}, button: 0, pointerId: 7, bubbles: true }));`;
    await page.evaluate(pointer('pointerdown', at.y));
    const pageDragFps = await fpsWhile(page, pointer('pointermove', `${at.y} - 15 * (1 + i % 8)`));
    await page.evaluate(pointer('pointerup', at.y));
    console.log(`DRIVE drag driven in the page, a detent every animation frame: ${pageDragFps.toFixed(1)} frames per second`);
  } finally {
    await panel.close();
    await server.close();
  }
}

try {
  for (const dir of builds.length ? builds : [web.dir]) {
    if (builds.length > 1) console.log(`== ${dir}`);
    await measure(dir);
  }
} finally {
  await browser.close();
  await web?.cleanup();
}
