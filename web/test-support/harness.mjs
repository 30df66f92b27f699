// Browser test harness: the built page served from 127.0.0.1 the way the plug-in's asset server
// serves it, and Debian's Chromium driven by playwright-core.
import { spawn } from 'node:child_process';
import { after, before } from 'node:test';
import { createServer } from 'node:http';
import { mkdtemp, readFile, rm } from 'node:fs/promises';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';
import { buildWeb, OUTPUT_FILES } from '../build.mjs';
import { P } from '../src/dims.js';

const CHROMIUM = '/usr/bin/chromium';
const MIME = { '.html': 'text/html', '.js': 'text/javascript', '.ttf': 'font/ttf', '.bin': 'application/octet-stream', '.png': 'image/png' };
const TEST_VERSION = 'beef1234';

// BRV720_WEB_DIR names an existing build of the nine files; without it a fresh build is made.
export async function builtWebDir() {
  if (process.env.BRV720_WEB_DIR) return { dir: process.env.BRV720_WEB_DIR, cleanup: async () => {} };
  const dir = await mkdtemp(path.join(tmpdir(), 'brv720-web-'));
  await buildWeb(dir);
  return { dir, cleanup: () => rm(dir, { recursive: true, force: true }) };
}

// Serves only the nine files. Like the asset server, it appends "?v=" to every double-quoted
// ".js" reference in the page, so an import written with double quotes would load the core
// module under a second URL. Paths matching `hang` are held unanswered until `release()`;
// paths in `missing` are 404. `made` adds files the native side makes and serves beside them
// ({ path: Buffer }: the environment map and the picture it keeps).
export async function serve(dir, { hang = null, missing = [], made = {} } = {}) {
  const files = new Map(Object.entries(made));
  for (const f of OUTPUT_FILES) files.set(f, await readFile(path.join(dir, f)));
  const requests = [];
  const held = new Map();
  const answer = (res, p) => {
    const body = files.get(p);
    if (!body || missing.includes(p)) {
      res.writeHead(404).end();
      return;
    }
    const out = p === 'index.html' ? Buffer.from(body.toString('utf8').split('.js"').join(`.js?v=${TEST_VERSION}"`)) : body;
    res.writeHead(200, { 'content-type': MIME[path.extname(p)], 'content-length': out.length }).end(out);
  };
  let releasing = false;
  const server = createServer((req, res) => {
    const p = decodeURIComponent(req.url.split('?')[0]).replace(/^\/+/, '') || 'index.html';
    requests.push(req.url);
    if (hang && hang.test(p) && !releasing) {
      held.set(res, p);
      return;
    }
    answer(res, p);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}/index.html?v=${TEST_VERSION}`,
    requests,
    release: () => {
      releasing = true;
      for (const [res, p] of held) answer(res, p);
      held.clear();
    },
    close: () => {
      for (const res of held.keys()) res.destroy();
      server.closeAllConnections();
      return new Promise((resolve) => server.close(resolve));
    },
  };
}

// A private X server for a headed browser: Xvfb picks a free display and reports it on fd 3.
function startXvfb() {
  return new Promise((resolve) => {
    const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1280x1024x24', '-nolisten', 'tcp'],
      { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
    let out = '';
    xvfb.on('error', () => resolve(null));
    xvfb.on('exit', () => resolve(null));
    xvfb.stdio[3].on('data', (d) => {
      out += d;
      if (out.includes('\n')) resolve({ display: `:${out.trim()}`, stop: () => xvfb.kill() });
    });
  });
}

// Headed under an X server (llvmpipe through ANGLE's GL back end) runs the scene several times
// faster than headless SwiftShader, fast enough for input to get through between frames. Without
// a display one is started; headless is the last resort when Xvfb is not installed.
export async function launchChromium() {
  const xvfb = process.env.DISPLAY ? null : await startXvfb();
  const display = process.env.DISPLAY || xvfb?.display;
  // A home of its own: the browser keeps crash reports and caches there, never in the user's.
  const home = await mkdtemp(path.join(tmpdir(), 'brv720-chromium-home-'));
  const env = { ...process.env, HOME: home, XDG_CONFIG_HOME: path.join(home, '.config'), XDG_CACHE_HOME: path.join(home, '.cache') };
  const browser = await chromium.launch({
    executablePath: CHROMIUM,
    headless: !display,
    env: display ? { ...env, DISPLAY: display } : env,
    args: [
      '--no-sandbox', '--disable-quic', '--no-first-run', '--disable-background-networking',
      '--disable-component-update', '--disable-sync',
      '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1',
      ...(display ? ['--use-angle=gl', '--ignore-gpu-blocklist'] : []),
    ],
  });
  browser.on('disconnected', () => rm(home, { recursive: true, force: true }));
  if (xvfb) browser.on('disconnected', xvfb.stop);
  return browser;
}

// A stand-in for the web view's bridge object: records what the page emits (with the events it
// listened to at that moment), keeps its listeners and lets the test deliver events to them.
// "show", which only tells the native side to show the web view, is counted apart, and so are
// the parts of "environment" and "picture", the map and the picture the page hands over to be
// kept, so that the lists of what the page tells the processor stay in order.
function fakeJuce(initialisationData) {
  const emitted = [];
  const shown = [];
  const environments = [];
  const pictures = [];
  const listeners = {};
  const record = (name, payload) => emitted.push({
    name, payload: JSON.parse(JSON.stringify(payload)), listening: Object.keys(listeners).sort(),
  });
  window.__JUCE__ = {
    initialisationData,
    backend: {
      emitEvent: (name, payload) => {
        if (name === 'show') shown.push(performance.now());
        else if (name === 'environment') environments.push(payload);
        else if (name === 'picture') pictures.push(payload);
        else record(name, payload);
      },
      addEventListener: (name, fn) => { (listeners[name] ||= []).push(fn); return [name, fn]; },
    },
  };
  window.__test = {
    emitted,
    shown,
    environments,
    pictures,
    deliver: (name, payload) => (listeners[name] || []).forEach((fn) => fn(payload)),
  };
}

// Opens the page in a fresh context and collects everything that should never happen.
// `init` is a function run in the page before any of its scripts.
export async function openPanel(browser, url, { viewport = { width: 640, height: 880 }, deviceScaleFactor = 1, bridge, init } = {}) {
  const context = await browser.newContext({ viewport, deviceScaleFactor });
  const page = await context.newPage();
  // The page renders in software; on a loaded two-core machine its first load alone can take
  // tens of seconds, so waits are generous and tests still wait on page state, never on time.
  page.setDefaultTimeout(120000);
  page.setDefaultNavigationTimeout(120000);
  const problems = { console: [], pageErrors: [], failedRequests: [] };
  page.on('console', (m) => { if (m.type() === 'error' || m.type() === 'warning') problems.console.push(`${m.type()}: ${m.text()}`); });
  page.on('pageerror', (e) => problems.pageErrors.push(String(e)));
  page.on('requestfailed', (r) => problems.failedRequests.push(r.url()));
  page.on('response', (r) => { if (r.status() >= 400) problems.failedRequests.push(`${r.status()} ${r.url()}`); });
  if (bridge) await page.addInitScript(fakeJuce, bridge.initialisationData ?? {});
  if (init) await page.addInitScript(init);
  // Not "load": a test may hold font requests open, and the load event waits for them.
  await page.goto(url, { waitUntil: 'domcontentloaded' });
  return { page, problems, close: () => context.close() };
}

// Until the page has revealed the unit: after the splash at a first opening, at once otherwise.
export async function waitForReveal(page) {
  await page.waitForFunction(() => performance.getEntriesByName('brv720:reveal').length > 0, null, { timeout: 120000 });
}

// When the boot ended and the unit was revealed, in ms from the page's start.
export function revealMarks(page) {
  return page.evaluate(() => {
    const at = (name) => performance.getEntriesByName(name)[0].startTime;
    return { boot: at('brv720:boot'), reveal: at('brv720:reveal') };
  });
}

// Where a point of the panel (mm from its left and bottom edges, h above the faceplate) is on
// the screen, through the page's own camera as it stands now.
export async function screenPoint(page, x, y, h = 0) {
  const w = P(x, y, h);
  return page.evaluate(([wx, wy, wz]) => {
    const v = __BRV720__.camera.position.clone().set(wx, wy, wz).project(__BRV720__.camera);
    return { x: (v.x + 1) / 2 * innerWidth, y: (1 - v.y) / 2 * innerHeight };
  }, [w.x, w.y, w.z]);
}

// The screen as it is now: for each box (screen pixels at one device pixel per CSS pixel), its
// pixels as [r, g, b].
export async function screenPixels(page, boxes) {
  return pngPixels(page, await page.screenshot(), boxes);
}

// A PNG (a Buffer) decoded by the page itself (the Node side has no image library): for each box
// (the image's pixels), its pixels as [r, g, b].
export function pngPixels(page, file, boxes) {
  return page.evaluate(async ({ png, boxes }) => {
    const img = new Image();
    img.src = `data:image/png;base64,${png}`;
    await img.decode();
    const ctx = new OffscreenCanvas(img.width, img.height).getContext('2d');
    ctx.drawImage(img, 0, 0);
    return boxes.map(({ x, y, width, height }) => {
      const d = ctx.getImageData(Math.round(x), Math.round(y), Math.max(1, Math.round(width)), Math.max(1, Math.round(height))).data;
      const rgb = [];
      for (let i = 0; i < d.length; i += 4) rgb.push([d[i], d[i + 1], d[i + 2]]);
      return rgb;
    });
  }, { png: file.toString('base64'), boxes });
}

// Skips the tour and waits for the camera to lock in the hero framing.
export async function skipToHero(page) {
  await page.click('#introSkip');
  await page.waitForFunction(() => __BRV720__.tour().heroShotActive, null, { timeout: 120000 });
}

async function startBrowser(session) {
  session.web = await builtWebDir();
  session.server = await serve(session.web.dir);
  session.browser = await launchChromium();
}

async function stopBrowser(session) {
  await session.browser?.close();
  await session.server?.close();
  await session.web?.cleanup();
}

// The built page served and a browser for a whole test file: the hooks are registered here, and
// the returned session holds { web, server, browser } once they are up.
export function sharedBrowser() {
  const session = {};
  before(() => startBrowser(session));
  after(() => stopBrowser(session));
  return session;
}

// One panel for a whole test file: the built page served, a browser, the panel opened with the
// fake bridge and revealed, and taken to the hero framing unless `hero` is false. The hooks are
// registered here; `ready` gets { web, server, browser, panel, page } once they are up, and may
// finish the set-up (the hook waits for it).
export function sharedPanel({ bridge = { initialisationData: {} }, init, hero = true } = {}, ready = () => {}) {
  const session = {};
  before(async () => {
    await startBrowser(session);
    session.panel = await openPanel(session.browser, session.server.url, { bridge: typeof bridge === 'function' ? bridge() : bridge, init });
    session.page = session.panel.page;
    await waitForReveal(session.page);
    if (hero) await skipToHero(session.page);
    await ready(session);
  });
  after(async () => {
    await session.panel?.close();
    await stopBrowser(session);
  });
}
