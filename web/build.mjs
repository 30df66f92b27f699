// Builds the panel page into the nine files that the plug-in embeds, or lists them:
//
//   node build.mjs OUTDIR
//   node build.mjs --list
//
// index.html gets src/main.js bundled inline as its one module script. three.js and its three
// add-ons stay separate files under vendor/, and every import of them is written with single
// quotes: the asset server appends "?v=<version>" to each double-quoted ".js" reference in the
// page, and a core module imported under two URLs would be loaded twice as two instances.
import { build } from 'esbuild';
import { mkdir, readFile, readdir, writeFile, copyFile } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const WEB_DIR = path.dirname(fileURLToPath(import.meta.url));
const THREE_DIR = path.join(WEB_DIR, 'node_modules', 'three');
const PLEX_DIR = path.join(WEB_DIR, 'node_modules', '@ibm', 'plex');

const MODULE_TAG = '<script type="module" src="src/main.js"></script>';

// Bare specifiers used by src/ (which node resolves for the unit tests) and the URL each one
// has in the built page.
const VENDOR_URLS = {
  'three': './vendor/three.module.js',
  'three/addons/controls/OrbitControls.js': './vendor/OrbitControls.js',
  'three/addons/environments/RoomEnvironment.js': './vendor/RoomEnvironment.js',
  'three/addons/geometries/RoundedBoxGeometry.js': './vendor/RoundedBoxGeometry.js',
};

const ADDONS = {
  'vendor/OrbitControls.js': 'examples/jsm/controls/OrbitControls.js',
  'vendor/RoomEnvironment.js': 'examples/jsm/environments/RoomEnvironment.js',
  'vendor/RoundedBoxGeometry.js': 'examples/jsm/geometries/RoundedBoxGeometry.js',
};

const FONTS = {
  'fonts/IBMPlexMono-Regular.ttf': 'IBM-Plex-Mono/fonts/complete/ttf/IBMPlexMono-Regular.ttf',
  'fonts/IBMPlexMono-Medium.ttf': 'IBM-Plex-Mono/fonts/complete/ttf/IBMPlexMono-Medium.ttf',
  'fonts/IBMPlexSans-Light.ttf': 'IBM-Plex-Sans/fonts/complete/ttf/IBMPlexSans-Light.ttf',
  'fonts/IBMPlexSans-Medium.ttf': 'IBM-Plex-Sans/fonts/complete/ttf/IBMPlexSans-Medium.ttf',
};

export const OUTPUT_FILES = [
  'index.html',
  'vendor/three.module.js',
  ...Object.keys(ADDONS),
  ...Object.keys(FONTS),
];

const BARE_THREE_IMPORT = /(?:from|import)\s*\(?\s*['"]three['"]/;

function fail(message) {
  throw new Error(`web build: ${message}`);
}

const vendorExternals = {
  name: 'vendor-externals',
  setup(b) {
    b.onResolve({ filter: /^three(\/|$)/ }, (args) => {
      const url = VENDOR_URLS[args.path];
      if (!url) return { errors: [{ text: `${args.path} is not one of the shipped three.js files` }] };
      return { path: url, external: true };
    });
  },
};

async function bundleModule() {
  const result = await build({
    entryPoints: [path.join(WEB_DIR, 'src', 'main.js')],
    bundle: true,
    format: 'esm',
    platform: 'browser',
    target: 'es2022', // the boot awaits the kept environment map at the module's top level
    charset: 'utf8',
    write: false,
    logLevel: 'silent',
    plugins: [vendorExternals],
  });
  let code = result.outputFiles[0].text;
  for (const url of Object.values(VENDOR_URLS)) code = code.split(`"${url}"`).join(`'${url}'`);
  if (!code.includes(`from '${VENDOR_URLS.three}'`)) fail('the bundled module does not import the core module');
  if (/<\/script/i.test(code)) fail('the bundled module contains "</script"');
  return code;
}

async function buildPage() {
  const template = await readFile(path.join(WEB_DIR, 'index.html'), 'utf8');
  const parts = template.split(MODULE_TAG);
  if (parts.length !== 2) fail(`index.html must contain ${MODULE_TAG} exactly once`);
  const code = await bundleModule();
  const page = `${parts[0]}<script type="module">\n${code}</script>${parts[1]}`;
  // The page must reach the web view byte for byte as built (see the top of this file).
  if (page.includes('.js"')) fail('the page has a double-quoted ".js" reference');
  return page;
}

async function vendorAddon(relPath) {
  const source = await readFile(path.join(THREE_DIR, relPath), 'utf8');
  const rewritten = source.split("from 'three';").join("from './three.module.js';");
  if (BARE_THREE_IMPORT.test(rewritten)) fail(`${relPath} still imports 'three' by its bare name`);
  return rewritten;
}

async function listFiles(dir, prefix = '') {
  const out = [];
  for (const entry of await readdir(dir, { withFileTypes: true })) {
    const rel = prefix ? `${prefix}/${entry.name}` : entry.name;
    if (entry.isDirectory()) out.push(...await listFiles(path.join(dir, entry.name), rel));
    else out.push(rel);
  }
  return out;
}

export async function buildWeb(outDir) {
  await mkdir(path.join(outDir, 'vendor'), { recursive: true });
  await mkdir(path.join(outDir, 'fonts'), { recursive: true });

  await writeFile(path.join(outDir, 'index.html'), await buildPage());
  await copyFile(path.join(THREE_DIR, 'build', 'three.module.js'), path.join(outDir, 'vendor', 'three.module.js'));
  for (const [out, src] of Object.entries(ADDONS)) await writeFile(path.join(outDir, out), await vendorAddon(src));
  for (const [out, src] of Object.entries(FONTS)) await copyFile(path.join(PLEX_DIR, src), path.join(outDir, out));

  // The embedding takes the folder as it is, so anything else in it is a mistake to report.
  const extra = (await listFiles(outDir)).filter((f) => !OUTPUT_FILES.includes(f));
  if (extra.length) fail(`${outDir} holds files that are not part of the page: ${extra.join(', ')}`);
}

if (process.argv[1] && path.resolve(process.argv[1]) === fileURLToPath(import.meta.url)) {
  const outDir = process.argv[2];
  if (outDir === '--list') {
    // The build of the plug-in takes the list of files to embed from here.
    console.log(OUTPUT_FILES.join('\n'));
    process.exit(0);
  }
  if (!outDir) {
    console.error('usage: node build.mjs OUTDIR | --list');
    process.exit(2);
  }
  buildWeb(path.resolve(outDir)).catch((err) => {
    console.error(err.message);
    process.exit(1);
  });
}
