// The browser build, played in Debian's Chromium as a phone would: touch on a landscape screen,
// a tree grown from the ground, a swipe from the edge strip, the store across a reload, sound that
// waits for a touch and stops when the page is hidden, a new build taking over, a second load with
// the server gone, a phone without WebGL, and sprites drawn by the browser's SVG renderer.
//   node --test tests/web/browser_test.mjs     (after tools/web/build.sh; WOODLAND_WEB_SITE
//   names another built site folder)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { countPixels, decodePng } from './png.mjs';
import { SLOW } from './slow_start.mjs';
import { serve } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.WOODLAND_WEB_SITE || path.join(here, '../../build-web/site'));
const VIEW = { width: 844, height: 390 };  // a phone held sideways, in CSS pixels
const SCALE = 2;                          // device pixels per CSS pixel

function findOnPath(names) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of names) {
      const file = path.join(dir, name);
      try {
        fs.accessSync(file, fs.constants.X_OK);
        return file;
      } catch {
        // not here
      }
    }
  }
  return null;
}

const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-browser-test-'));
let server, context, page, cdp;
const pageErrors = [];
const consoleLines = [];

async function launch(profile = 'profile', viewport = VIEW) {
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  assert.ok(executablePath, 'no chromium on PATH (apt-get install chromium)');
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  // A persistent context is a real profile on disk (new and empty here), so the service worker
  // and localStorage outlive a reload as they do on a phone.
  return chromium.launchPersistentContext(path.join(tmp, profile), {
    executablePath, headless: true, args, viewport, deviceScaleFactor: SCALE, hasTouch: true, isMobile: true,
  });
}

// Runs fn(arg) in the page. Not through page.evaluate: Playwright evaluates as if the user had
// just touched the page, and that would let the sound start without a touch.
async function evaluate(fn, arg) {
  const expression = `(${fn})(${arg === undefined ? '' : JSON.stringify(arg)})`;
  const r = await cdp.send('Runtime.evaluate', { expression, returnByValue: true, awaitPromise: true, userGesture: false });
  if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
  return r.result.value;
}

// Polls fn(arg) in the page until it returns something true; fails with what after timeoutMs.
async function until(fn, arg, timeoutMs, what) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    let value;
    try {
      value = await evaluate(fn, arg);
    } catch (e) {
      // The page is loading: its functions are not there yet.
      if (!/in the page|context|navigat/i.test(e.message)) throw e;
    }
    if (value) return value;
    if (Date.now() > end) assert.fail(`${what} (not within ${timeoutMs} ms)`);
    await new Promise((r) => setTimeout(r, 40));
  }
}

const dump = async () => JSON.parse(await evaluate(() => window.woodlandDump()));
const store = async () => JSON.parse(await evaluate(() => window.woodlandStore()));
const active = (d, name) => d.objects.filter((o) => o.name === name && o.active);
const audioState = () => evaluate(() => window.Module?.SDL2?.audioContext?.state ?? 'none');
const audioIs = (state, timeoutMs, what) =>
  until((s) => window.Module?.SDL2?.audioContext?.state === s, state, timeoutMs, what);

async function waitForFirstFrame() {
  return until(() => window.woodlandFirstFrameMs, undefined, 30000, 'the first frame');
}

// The sounds come after the first frame; a test that plays them waits for them.
async function waitForSounds() {
  return until(() => window.woodlandSoundsMs, undefined, 30000, 'the sounds');
}

// Waits until the toy has run at least n more frames, so queued touches have been seen.
async function frames(n) {
  const start = (await dump()).frame;
  await until((f) => JSON.parse(window.woodlandDump()).frame >= f, start + n, 10000, `${n} more frames`);
}

// Real touch events, as a finger makes them: one touch point through the whole path (CSS
// pixels), a couple of frames at each point.
async function touchPath(points) {
  const send = (type, p) => cdp.send('Input.dispatchTouchEvent',
    { type, touchPoints: p ? [{ x: p[0], y: p[1], id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [] });
  await send('touchStart', points[0]);
  await frames(2);
  for (const p of points.slice(1)) {
    await send('touchMove', p);
    await frames(2);
  }
  await send('touchEnd');
  await frames(3);
}

// A point given in viewport units (0..1, origin bottom left, as the toy's replays use).
const at = (x, y) => [x * VIEW.width, (1 - y) * VIEW.height];

// The trunk colours of the toy's branches; the sky, hills and grass have none of them.
const bark = ([r, g, b]) => r >= 100 && r <= 175 && g >= 65 && g <= 120 && b >= 40 && b <= 90 && r - g >= 25 && g - b >= 12;

// The server serves a copy, so that a test can put a "new build" in its place.
const served = path.join(tmp, 'site');

before(async () => {
  assert.ok(fs.existsSync(path.join(site, 'index.html')), `no built site at ${site}: run tools/web/build.sh first`);
  fs.cpSync(site, served, { recursive: true, preserveTimestamps: true });
  server = await serve(served);
  context = await launch();
  page = context.pages()[0] || (await context.newPage());
  page.on('pageerror', (e) => pageErrors.push(e.message));
  page.on('console', (m) => consoleLines.push(`${m.type()}: ${m.text()}`));
  cdp = await context.newCDPSession(page);
});

after(async () => {
  await context?.close();
  await server?.close();
  if (process.env.WOODLAND_KEEP_TEST_FILES) console.log(`# files kept in ${tmp}`);
  else for (const d of ['profile', 'upright', 'slow', 'site']) fs.rmSync(path.join(tmp, d), { recursive: true, force: true });
});

describe('the first load', () => {
  it('draws the woodland full screen, with no errors', async (t) => {
    await page.goto(server.url);
    const firstFrameMs = await waitForFirstFrame();
    t.diagnostic(`first frame ${firstFrameMs.toFixed(0)} ms after navigation`);
    const d = await dump();
    assert.ok(d.frame >= 1);
    assert.equal(d.season, 'summer');
    assert.ok(active(d, 'ground').length >= 1, 'the ground is in the scene (beside the pond and beyond it)');
    // The canvas covers the screen at the device's own resolution, so nothing is blurred.
    const size = await evaluate(() => {
      const c = document.getElementById('canvas');
      return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight };
    });
    assert.deepEqual(size, { w: VIEW.width * SCALE, h: VIEW.height * SCALE, cssW: VIEW.width, cssH: VIEW.height });
    assert.equal(await evaluate(() => document.body.classList.contains('running')), true, 'the loading leaf goes away');
    assert.equal(await evaluate(() => document.body.classList.contains('failed')), false);
    assert.deepEqual(pageErrors, []);
    assert.deepEqual(consoleLines.filter((l) => /woodland: |Aborted|error:/i.test(l)), []);
  });

  it('fetches the sounds only after the first frame', async (t) => {
    const soundsMs = await waitForSounds();
    const timing = await evaluate(() => {
      const entries = performance.getEntriesByType('resource').map((e) => ({
        file: new URL(e.name).pathname.slice(1), start: e.startTime, end: e.responseEnd, bytes: e.encodedBodySize,
        decoded: e.decodedBodySize,
      }));
      return { entries, firstFrame: window.woodlandFirstFrameMs };
    });
    const pack = timing.entries.find((e) => e.file === 'sounds.pack');
    assert.ok(pack, 'sounds.pack was fetched');
    assert.ok(pack.start >= timing.firstFrame, `sounds asked for at ${pack.start} ms, first frame at ${timing.firstFrame} ms`);
    const before_ = timing.entries.filter((e) => e.end <= timing.firstFrame);
    const firstBytes = before_.reduce((sum, e) => sum + e.bytes, 0);
    t.diagnostic(`before the first frame: ${before_.map((e) => `${e.file} ${e.bytes}`).join(', ')} (${firstBytes} bytes); ` +
      `sounds.pack ${pack.bytes} bytes, in at ${soundsMs.toFixed(0)} ms`);
    assert.ok(firstBytes < pack.bytes * 2, 'the first frame does not wait for the sounds');
    for (const e of timing.entries.filter((x) => /\.(wasm|data|pack|js)$/.test(x.file))) {
      assert.ok(e.bytes < e.decoded * 0.9, `${e.file} came compressed (${e.bytes} of ${e.decoded} bytes)`);
    }
  });

  it('downloads each file once: the offline copy only checks with the server', async (t) => {
    const files = await until(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      if (!reg || !reg.active) return null;
      const keys = (await caches.keys()).filter((k) => k.startsWith('woodland-'));
      if (keys.length !== 1) return null;
      const cached = (await (await caches.open(keys[0])).keys()).map((r) => new URL(r.url).pathname);
      return cached.length >= 10 ? cached : null;
    }, undefined, 20000, 'the service worker has cached the site');
    const twice = [...server.requests].filter(([, n]) => n > 1);
    assert.deepEqual(twice, [], 'no file sent in full twice');
    const checked = [...server.notModified.keys()];
    for (const f of ['/woodland.wasm', '/woodland.data', '/sounds.pack']) {
      assert.ok(checked.includes(f), `${f} revalidated, not sent again (304s: ${checked})`);
    }
    const site_ = fs.readdirSync(served).filter((f) => !f.endsWith('.br')).reduce((sum, f) => sum + fs.statSync(path.join(served, f)).size, 0);
    t.diagnostic(`${files.length} files cached; ${server.bytes} bytes sent for a ${site_}-byte site`);
    assert.ok(server.bytes < site_ * 0.6, `${server.bytes} bytes sent for a ${site_}-byte site`);
  });

  it('keeps the browser from scrolling, zooming and opening menus', async () => {
    const page_ = await evaluate(() => ({
      viewport: document.querySelector('meta[name=viewport]').content,
      body: getComputedStyle(document.body).touchAction,
      canvas: getComputedStyle(document.getElementById('canvas')).touchAction,
      select: getComputedStyle(document.body).userSelect,
      scroll: [document.documentElement.scrollWidth <= innerWidth, document.documentElement.scrollHeight <= innerHeight],
      // A touchmove the page did not cancel would scroll or zoom.
      moveCancelled: (() => {
        const e = new Event('touchmove', { bubbles: true, cancelable: true });
        document.getElementById('canvas').dispatchEvent(e);
        return e.defaultPrevented;
      })(),
    }));
    assert.match(page_.viewport, /user-scalable=no/);
    assert.equal(page_.body, 'none');
    assert.equal(page_.canvas, 'none');
    assert.equal(page_.select, 'none');
    assert.deepEqual(page_.scroll, [true, true]);
    assert.equal(page_.moveCancelled, true);
  });

  it('can be installed: a manifest for a landscape full-screen app with its icons', async () => {
    const manifest = await (await fetch(new URL('manifest.webmanifest', server.url))).json();
    assert.equal(manifest.name, 'Woodland');
    assert.equal(manifest.display, 'fullscreen');
    assert.equal(manifest.orientation, 'landscape');
    for (const want of [192, 512]) {
      const icon = manifest.icons.find((i) => i.sizes === `${want}x${want}` && i.type === 'image/png');
      assert.ok(icon, `a ${want}px icon`);
      const png = decodePng(Buffer.from(await (await fetch(new URL(icon.src, server.url))).arrayBuffer()));
      assert.deepEqual([png.width, png.height], [want, want]);
      // Drawn, not blank: the middle is the tree's green crown or trunk, the corner the sky.
      const [r, g, b] = png.at(want >> 1, Math.round(want * 0.4));
      assert.ok(g > r && g > b, `green at the middle of the ${want}px icon, not ${[r, g, b]}`);
    }
  });
});

describe('playing with touch', () => {
  it('starts the sound only with the first touch', async () => {
    assert.equal(await evaluate(() => navigator.userActivation.hasBeenActive), false, 'nothing has touched the page yet');
    assert.equal(await audioState(), 'suspended', 'no sound before a touch, as browsers require');
  });

  it('grows a tree where a finger drags up from the ground, and draws it', async (t) => {
    const before_ = decodePng(await page.screenshot());
    await touchPath([at(0.5, 0.1), at(0.5, 0.25), at(0.5, 0.4)]);
    const d = await dump();
    const branches = active(d, 'branch(Clone)');
    assert.ok(branches.length >= 2, `branches grew (${branches.length})`);
    assert.ok(branches.every((b) => b.tag === 'tree'));
    assert.equal(active(d, 'leaf(Clone)').length, 1, 'the released drag ends in a crown of leaves');
    // The tree stands where the finger went: above the press, in the middle of the view.
    const xs = branches.map((b) => b.position[0]);
    assert.ok(Math.max(...xs) - Math.min(...xs) < 1.5, `one upright tree (x ${xs})`);

    const file = path.join(tmp, 'tree.png');
    const shot = await page.screenshot({ path: file });
    t.diagnostic(`screenshot: ${file}`);
    const after_ = decodePng(shot);
    // Bark pixels in a band around the drag, from the top of the screen down to the ground.
    const band = [(VIEW.width / 2 - 40) * SCALE, 0, (VIEW.width / 2 + 40) * SCALE, VIEW.height * 0.9 * SCALE];
    const barkBefore = countPixels(before_, ...band, bark), barkAfter = countPixels(after_, ...band, bark);
    t.diagnostic(`bark pixels at the drag: ${barkBefore} before, ${barkAfter} after`);
    assert.ok(barkAfter > barkBefore + 1000, `the trunk is drawn (${barkBefore} -> ${barkAfter} bark pixels)`);
  });

  it('has the sound running after that touch, and every sound it played decoded', async () => {
    await waitForSounds();
    await audioIs('running', 2000, 'the sound starts');
    // The growing tree played its sound: the mixer keeps the last sound it could not decode.
    assert.deepEqual(JSON.parse(await evaluate(() => window.woodlandAudio())), { open: true, error: '' });
  });

  it('grows a second tree and moves the view with a swipe from the right edge strip', async () => {
    await touchPath([at(0.3, 0.1), at(0.3, 0.25), at(0.3, 0.4)]);
    assert.equal(active(await dump(), 'leaf(Clone)').length, 2);
    const x0 = (await dump()).camera.position[0];
    await touchPath([at(0.99, 0.5), at(0.6, 0.5), at(0.2, 0.5)]);
    await page.waitForTimeout(800);  // the view glides after the finger lifts
    const x1 = (await dump()).camera.position[0];
    assert.ok(x1 > x0 + 3, `the view moved right (camera x ${x0} -> ${x1})`);
  });

  it('ends the tutorial and writes it to the store, in localStorage', async () => {
    await until(() => JSON.parse(window.woodlandStore()).TUTORIAL === 1, undefined, 5000, 'TUTORIAL written');
    assert.deepEqual(await store(), { TUTORIAL: 1 });
    assert.equal(active(await dump(), 'tutorial').length, 0, 'the tutorial hand is gone');
    const saved = await evaluate(() => Object.keys(localStorage).map((k) => localStorage.getItem(k)));
    assert.deepEqual(saved.map((v) => JSON.parse(v)), [{ TUTORIAL: 1 }]);
  });

  it('falls silent while the page is hidden and plays on when it is back', async () => {
    // Headless Chromium never hides a page by itself: the page is told it is hidden, as a phone
    // tells it when the child presses home.
    const setHidden = (hidden) => evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await setHidden(true);
    await audioIs('suspended', 1000, 'silent within a second of being hidden');
    await setHidden(false);
    await audioIs('running', 2000, 'the sound is back');
    const frame = (await dump()).frame;
    await frames(5);
    assert.ok((await dump()).frame >= frame + 5, 'frames go on');
  });
});

describe('the second load', () => {
  it('reads the store back after a reload', async () => {
    pageErrors.length = 0;
    await page.reload();
    await waitForFirstFrame();
    // The start after a finished tutorial counts itself and asks for a review instead.
    assert.deepEqual(await store(), { TUTORIAL: 2 });
    const d = await dump();
    assert.equal(active(d, 'tutorial').length, 0);
    assert.equal(active(d, 'popup').length, 1);
    assert.deepEqual(pageErrors, []);
  });

  it('takes a new build in place of the cached one', async () => {
    await until(async () => {
      const reg = await navigator.serviceWorker.getRegistration();
      return !!(reg && reg.active && navigator.serviceWorker.controller);
    }, undefined, 15000, 'the service worker controls the page');
    const cachesNow = () => evaluate(async () => (await caches.keys()).filter((k) => k.startsWith('woodland-')));
    const [old] = await cachesNow();
    assert.ok(old, 'a woodland cache');
    // What build.sh does for a changed site: another version in sw.js, other files.
    const sw = path.join(served, 'sw.js'), html = path.join(served, 'index.html');
    fs.writeFileSync(sw, fs.readFileSync(sw, 'utf8').replace(/const VERSION = '([^']+)'/, "const VERSION = '$1-next'"));
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<title>', '<meta name="woodland-build" content="next"><title>'));
    // Headless Chromium draws WebGL in software, which keeps the page's thread so busy that the
    // browser puts the update check off for a minute: the toy holds still meanwhile.
    await evaluate(() => window.Module.pauseMainLoop());
    await evaluate(async () => (await navigator.serviceWorker.getRegistration()).update());
    await until(async () => {
      const keys = (await caches.keys()).filter((k) => k.startsWith('woodland-'));
      return keys.length === 1 && keys[0].endsWith('-next');
    }, undefined, 15000, 'the new cache replaces the old one');
    assert.notDeepEqual(await cachesNow(), [old]);
    await page.reload();
    await waitForFirstFrame();
    assert.equal(await evaluate(() => document.querySelector('meta[name=woodland-build]')?.content), 'next');
  });

  it('plays with the server stopped, from the service worker', async (t) => {
    const cached = await evaluate(async () => {
      const keys = await caches.keys();
      const cache = await caches.open(keys.find((k) => k.startsWith('woodland-')));
      return (await cache.keys()).map((r) => new URL(r.url).pathname).sort();
    });
    const fetched = [...server.requests.keys()].filter((p) => p !== '/sw.js').sort();
    for (const file of fetched) assert.ok(cached.includes(file), `${file} is cached (cached: ${cached})`);
    const starts = (await store()).TUTORIAL;
    await server.close();
    // Nothing answers on the port now.
    await assert.rejects(fetch(server.url));
    pageErrors.length = 0;
    await page.reload();
    const firstFrameMs = await waitForFirstFrame();
    t.diagnostic(`offline first frame ${firstFrameMs.toFixed(0)} ms after navigation`);
    await frames(5);
    const d = await dump();
    assert.ok(active(d, 'ground').length >= 1);
    assert.deepEqual(await store(), { TUTORIAL: starts + 1 }, 'a start like any other');
    assert.deepEqual(pageErrors, []);
    await page.screenshot({ path: path.join(tmp, 'offline.png') });
  });
});

describe('a phone without WebGL', () => {
  it('still draws the whole woodland, in software', async () => {
    const plain = await context.newPage();
    try {
      await plain.addInitScript(() => {
        const get = HTMLCanvasElement.prototype.getContext;
        HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
          return /webgl/.test(type) ? null : get.call(this, type, ...rest);
        };
      });
      const errors = [];
      plain.on('pageerror', (e) => errors.push(e.message));
      await plain.goto(server.url);  // served by the service worker: the server is gone by now
      await plain.waitForFunction(() => window.woodlandFirstFrameMs > 0, null, { timeout: 30000 });
      await plain.waitForTimeout(300);
      assert.deepEqual(errors, []);
      const size = await plain.evaluate(() => [canvas.width, canvas.height]);
      assert.deepEqual(size, [VIEW.width, VIEW.height], 'one canvas pixel per CSS pixel');
      // The ground reaches the bottom right corner, not just the top left quarter of the screen.
      const png = decodePng(await plain.screenshot({ path: path.join(tmp, 'software.png') }));
      const dirt = ([r, g, b]) => r > 150 && g > 105 && g < 165 && b > 65 && b < 125 && r - g > 30;
      const corner = countPixels(png, png.width * 0.75, png.height * 0.86, png.width, png.height * 0.94, dirt);
      assert.ok(corner > png.width * 0.25 * png.height * 0.08 * 0.3, `dirt at the bottom right (${corner} pixels)`);
    } finally {
      await plain.close();
    }
  });
});

describe('a slow mobile network', () => {
  it("has the first view's sprites drawn while the program downloads, and uses them", async (t) => {
    // Its own server: the one the other tests share may have been stopped by now.
    const slowServer = await serve(served);
    const slow = await launch('slow');
    try {
      const p = slow.pages()[0] || (await slow.newPage());
      const errors = [];
      p.on('pageerror', (e) => errors.push(e.message));
      const c = await slow.newCDPSession(p);
      await c.send('Network.enable');
      await c.send('Network.emulateNetworkConditions', {
        offline: false, latency: SLOW.latency, downloadThroughput: SLOW.downloadThroughput, uploadThroughput: SLOW.uploadThroughput,
      });
      await p.goto(slowServer.url);
      await p.waitForFunction(() => window.woodlandFirstFrameMs > 0, null, { timeout: 60000 });
      const used = await p.evaluate(() => Module.svgPictures.aheadUsed);
      const drawn = await p.evaluate(() => Module.svgPictures.drawn);
      t.diagnostic(`${used} of the ${drawn} rasters before the first frame were drawn ahead`);
      assert.ok(used >= 15, `${used} rasters drawn ahead were used`);
      assert.equal(await p.evaluate(() => Module.svgPictures.early), null, 'what was drawn ahead goes once the first frame is up');
      assert.deepEqual(errors, []);
    } finally {
      await slow.close();
      await slowServer.close();
    }
  });
});

describe('a phone held upright', () => {
  const UPRIGHT = { width: VIEW.height, height: VIEW.width };
  before(async () => {
    // A new phone: its own profile and a server of its own (the first one was stopped above).
    await context?.close();
    server = await serve(served);
    context = await launch('upright', UPRIGHT);
    page = context.pages()[0] || (await context.newPage());
    page.on('pageerror', (e) => pageErrors.push(e.message));
    cdp = await context.newCDPSession(page);
    pageErrors.length = 0;
  });

  const touchUnseen = async (points) => {
    const send = (type, p) => cdp.send('Input.dispatchTouchEvent',
      { type, touchPoints: p ? [{ x: p[0], y: p[1], id: 1, radiusX: 4, radiusY: 4, force: 1 }] : [] });
    await send('touchStart', points[0]);
    for (const p of points.slice(1)) {
      await page.waitForTimeout(60);
      await send('touchMove', p);
    }
    await send('touchEnd');
    await page.waitForTimeout(200);
  };
  // A drag up from the bottom middle of the screen, wherever that is.
  const dragUp = (w, h) => [[w / 2, h * 0.9], [w / 2, h * 0.75], [w / 2, h * 0.6], [w / 2, h * 0.45]];
  const turnPicture = () => evaluate(() => {
    const turn = document.getElementById('turn');
    const r = turn.getBoundingClientRect();
    return { display: getComputedStyle(turn).display, w: r.width, h: r.height };
  });

  it('shows the turning phone and does not start the toy under it', async (t) => {
    await page.goto(server.url);
    await until(() => window.woodlandReadyMs, undefined, 30000, 'the program loaded');
    await touchUnseen(dragUp(UPRIGHT.width, UPRIGHT.height));
    await page.waitForTimeout(500);
    assert.deepEqual(await turnPicture(), { display: 'flex', w: UPRIGHT.width, h: UPRIGHT.height });
    assert.equal(await evaluate(() => window.woodlandFirstFrameMs), undefined, 'no frame drawn upright');
    assert.equal(await evaluate(() => window.woodlandDump()), '{}', 'the scene has not started');
    assert.deepEqual(await evaluate(() => Object.keys(localStorage)), [], 'no start counted');
    const file = path.join(tmp, 'upright.png');
    await page.screenshot({ path: file });
    t.diagnostic(`screenshot: ${file}`);
  });

  it('starts when turned, laid out for the landscape view, with nothing grown', async (t) => {
    await page.setViewportSize(VIEW);
    await waitForFirstFrame();
    await frames(3);
    const d = await dump();
    assert.equal(active(d, 'branch(Clone)').length, 0, 'the upright drag grew nothing');
    assert.equal(active(d, 'tutorial').length, 1, 'the tutorial runs from its start');
    assert.deepEqual(await store(), {}, 'a first start: nothing counted yet');
    const x = (name) => d.objects.find((o) => o.name === name).position[0];
    const halfWidth = d.camera.orthoSize * VIEW.width / VIEW.height;
    const width = x('rightArea') - x('leftArea');
    t.diagnostic(`edge objects ${width.toFixed(2)} apart; the landscape view is ${(2 * halfWidth).toFixed(2)} wide`);
    assert.ok(Math.abs(width - 2 * halfWidth) < 0.05, `edge objects at the landscape view's borders (${width} vs ${2 * halfWidth})`);
    assert.equal((await turnPicture()).display, 'none');
    await page.screenshot({ path: path.join(tmp, 'turned.png') });
  });

  it('holds still and lets nothing through when turned upright again, and plays on when turned back', async () => {
    await page.setViewportSize(UPRIGHT);
    await page.waitForTimeout(300);
    const frame = (await dump()).frame;
    await touchUnseen(dragUp(UPRIGHT.width, UPRIGHT.height));
    await page.waitForTimeout(300);
    const d = await dump();
    assert.equal(d.frame, frame, 'no frames run while upright');
    await page.setViewportSize(VIEW);
    await frames(5);
    assert.equal(active(await dump(), 'branch(Clone)').length, 0, 'the touches made upright reached nothing');
    await touchPath([at(0.5, 0.1), at(0.5, 0.25), at(0.5, 0.4)]);
    assert.ok(active(await dump(), 'branch(Clone)').length >= 2, 'a landscape drag grows a tree');
    assert.deepEqual(pageErrors, []);
  });

  it('shows the turning phone on a tablet held upright too', async () => {
    await page.setViewportSize({ width: 1024, height: 1366 });
    assert.equal((await turnPicture()).display, 'flex');
    await page.setViewportSize(VIEW);
  });

  it("draws its sprites with the browser's own SVG renderer once they are decoded", async (t) => {
    // Every distinct sprite becomes a decoded picture, and the rasters made for a new screen size
    // come from those pictures rather than the program's own, slower rasteriser.
    const sprites = await evaluate(() => {
      const texts = new Set();
      const walk = (dir) => Module.FS.readdir(dir).filter((n) => n !== '.' && n !== '..').forEach((n) => {
        const p = `${dir}/${n}`;
        if (Module.FS.isDir(Module.FS.stat(p).mode)) walk(p);
        else if (n.endsWith('.svg')) texts.add(Module.FS.readFile(p, { encoding: 'utf8' }));
      });
      walk('/assets');
      return texts.size;
    });
    assert.ok(sprites > 20, `${sprites} sprites`);
    await until((n) => Module.svgPictures.list.length === n, sprites, 20000, 'every sprite decoded');
    const drawn = await evaluate(() => Module.svgPictures.drawn);
    await page.setViewportSize({ width: 740, height: 360 });
    await frames(3);
    const redrawn = await evaluate(() => Module.svgPictures.drawn) - drawn;
    t.diagnostic(`${sprites} sprites decoded; ${drawn} rasters drawn by the browser before the new size, ${redrawn} for it`);
    assert.ok(redrawn > 5, `the new size's rasters came from the browser (${redrawn})`);
    assert.deepEqual(pageErrors, []);
    await page.setViewportSize(VIEW);
  });

  it('draws each sprite from the shared sheet as its own file would draw', async (t) => {
    // The sprites share one decoded document; a sprite drawn from it must match its file decoded
    // on its own, gradients and all (their names are renamed per sprite in the sheet).
    const result = await evaluate(async () => {
      const pictures = Module.svgPictures;
      const draw = (img, x, y, w, h) => {
        const c = document.createElement('canvas');
        c.width = Math.ceil(w * 1.7);
        c.height = Math.ceil(h * 1.7);
        const g = c.getContext('2d', { willReadFrequently: true });
        g.drawImage(img, x, y, w, h, 0, 0, w * 1.7, h * 1.7);
        return g.getImageData(0, 0, c.width, c.height).data;
      };
      let shared = 0, worst = 0, worstAt = '';
      for (const [text, id] of pictures.byText) {
        const p = pictures.list[id - 1];
        if (pictures.list.filter((q) => q.img === p.img).length < 2) continue;
        ++shared;
        const own = new Image();
        own.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
        await own.decode();
        const a = draw(p.img, p.x, p.y, p.w, p.h), b = draw(own, 0, 0, own.naturalWidth, own.naturalHeight);
        if (a.length !== b.length) return { shared, worst: 256, worstAt: `${text.slice(0, 80)}: size` };
        for (let i = 0; i < a.length; ++i) {
          const d = Math.abs(a[i] - b[i]);
          if (d > worst) worst = d, worstAt = text.slice(0, 160);
        }
      }
      return { shared, worst, worstAt };
    });
    t.diagnostic(`${result.shared} sprites in the sheet; largest difference ${result.worst}`);
    assert.ok(result.shared > 20, `${result.shared} sprites in the sheet`);
    assert.ok(result.worst <= 2, `${result.worst} levels apart at ${result.worstAt}`);
  });

  it("draws a sprite the browser has no picture of with the program's own rasteriser, in its own colours", async (t) => {
    // The browser's pictures go into the pages in the canvas's byte order; the program's own
    // rasters must reach them in that order too, or the brown ground would come out blue.
    const before = await evaluate(() => {
      Module.svgPicturesKept = Module.svgPictures.byText;
      Module.svgPictures.byText = new Map();
      return Module.svgPictures.drawn;
    });
    try {
      await page.setViewportSize({ width: 700, height: 350 });
      await frames(3);
      assert.equal(await evaluate(() => Module.svgPictures.drawn), before, 'no raster came from the browser');
      const png = decodePng(await page.screenshot({ path: path.join(tmp, 'own-rasteriser.png') }));
      const dirt = ([r, g, b]) => r > 150 && g > 105 && g < 165 && b > 65 && b < 125 && r - g > 30;
      const corner = countPixels(png, png.width * 0.75, png.height * 0.86, png.width, png.height * 0.94, dirt);
      t.diagnostic(`${corner} dirt-coloured pixels at the bottom right`);
      assert.ok(corner > png.width * 0.25 * png.height * 0.08 * 0.3, `dirt at the bottom right (${corner} pixels)`);
      assert.deepEqual(pageErrors, []);
    } finally {
      await evaluate(() => { Module.svgPictures.byText = Module.svgPicturesKept; });
      await page.setViewportSize(VIEW);
    }
  });
});
