// The browser build, played as a phone would in one engine (engines.mjs): touch on a landscape
// screen, a tree grown from the ground with the view changing size under the finger, a swipe
// from the edge strip, the store across a reload, sound that waits for a touch and stops when the
// page is hidden, a new build taking over, a second load with the server gone, the page held
// upright and turned, and sprites drawn by the browser's SVG renderer. In Chromium also a phone
// without WebGL and a slow network, which only its DevTools can make.
//   node --test tests/web/chromium_test.mjs   (firefox_test.mjs, webkit_test.mjs; after
//   tools/web/build.sh; WOODLAND_WEB_SITE names another built site folder, WOODLAND_SHOTS a
//   folder to keep the screenshots in)
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { openBrowser } from './engines.mjs';
import { countPixels, decodePng } from './png.mjs';
import { SLOW } from './slow_start.mjs';
import { serve } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const site = path.resolve(process.env.WOODLAND_WEB_SITE || path.join(here, '../../build-web/site'));
const VIEW = { width: 844, height: 390 };  // a phone held sideways, in CSS pixels
const UPRIGHT = { width: VIEW.height, height: VIEW.width };
const SCALE = 2;                          // device pixels per CSS pixel
const DRAWN = Math.min(SCALE, 1.5);       // canvas pixels per CSS pixel: the page draws no more

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export function playJourneys(engine) {
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `woodland-${engine}-test-`));
  const shots = process.env.WOODLAND_SHOTS ? path.resolve(process.env.WOODLAND_SHOTS) : tmp;
  fs.mkdirSync(shots, { recursive: true });
  const shot = (name) => path.join(shots, `${engine}-${name}.png`);
  let server, b;

  const evaluate = (fn, arg) => b.evaluate(fn, arg);
  // Polls fn(arg) in the page until it returns something true; fails with what after timeoutMs.
  async function until(fn, arg, timeoutMs, what) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      let value;
      try {
        value = await evaluate(fn, arg);
      } catch (e) {
        // The page is loading: its functions are not there yet.
        if (!/in the page|context|navigat|script|javascript|document/i.test(e.message)) throw e;
      }
      if (value) return value;
      if (Date.now() > end) assert.fail(`${what} (not within ${timeoutMs} ms)`);
      await sleep(40);
    }
  }
  const dump = async () => JSON.parse(await evaluate(() => window.woodlandDump()));
  const store = async () => JSON.parse(await evaluate(() => window.woodlandStore()));
  const active = (d, name) => d.objects.filter((o) => o.name === name && o.active);
  const audioState = () => evaluate(() => window.Module?.SDL2?.audioContext?.state ?? 'none');
  const audioIs = (state, timeoutMs, what) =>
    until((s) => window.Module?.SDL2?.audioContext?.state === s, state, timeoutMs, what);
  const waitForFirstFrame = () => until(() => window.woodlandFirstFrameMs, undefined, 30000, 'the first frame');
  // The sounds come after the first frame; a test that plays them waits for them.
  const waitForSounds = () => until(() => window.woodlandSoundsMs, undefined, 30000, 'the sounds');
  // What went wrong in the page: what the engine reported and what the page itself kept.
  const errors = async () => [...b.pageErrors, ...(await evaluate(() => window.woodlandErrors || []))];
  // Waits until the toy has run at least n more frames, so queued touches have been seen.
  async function frames(n) {
    const start = (await dump()).frame;
    await until((f) => JSON.parse(window.woodlandDump()).frame >= f, start + n, 10000, `${n} more frames`);
  }
  const pageSize = () => evaluate(() => ({ width: innerWidth, height: innerHeight }));

  // A point in viewport units (0..1, origin bottom left, as the toy's replays use).
  const at = (x, y) => ({ x, y });
  const toCss = (p, size) => [p.x * size.width, (1 - p.y) * size.height];
  // One finger through the whole path, a couple of frames at each point. The points are placed
  // on the page as it is when each is touched (it may go full screen on the release).
  async function touchPath(points) {
    let size = await pageSize();
    await b.finger('down', toCss(points[0], size));
    await frames(2);
    for (const p of points.slice(1)) {
      size = await pageSize();
      await b.finger('move', toCss(p, size));
      await frames(2);
    }
    await b.finger('up');
    await frames(3);
  }

  // The trunk colours of the toy's branches; the sky, hills and grass have none of them.
  const bark = ([r, g, b_]) => r >= 100 && r <= 175 && g >= 65 && g <= 120 && b_ >= 40 && b_ <= 90 && r - g >= 25 && g - b_ >= 12;
  const dirt = ([r, g, b_]) => r > 150 && g > 105 && g < 165 && b_ > 65 && b_ < 125 && r - g > 30;
  const dirtAtBottomRight = (png) =>
    countPixels(png, png.width * 0.75, png.height * 0.86, png.width, png.height * 0.94, dirt);

  // The world point the camera of dump d shows at viewport point p.
  const worldAt = (d, p, size) => {
    const half = d.camera.orthoSize;
    return [d.camera.position[0] + (p.x - 0.5) * 2 * half * size.width / size.height, d.camera.position[1] + (p.y - 0.5) * 2 * half];
  };
  // The tip of a branch piece: its base, then its length along its turned y axis.
  const tipOf = (branch) => {
    const a = (branch.rotation[2] * Math.PI) / 180;
    return [branch.position[0] - Math.sin(a) * branch.scale[1], branch.position[1] + Math.cos(a) * branch.scale[1]];
  };

  // The server serves a copy, so that a test can put a "new build" in its place.
  const served = path.join(tmp, 'site');

  before(async () => {
    assert.ok(fs.existsSync(path.join(site, 'index.html')), `no built site at ${site}: run tools/web/build.sh first`);
    fs.cpSync(site, served, { recursive: true, preserveTimestamps: true });
    server = await serve(served);
    b = await openBrowser(engine, { profileDir: path.join(tmp, 'profile'), viewport: VIEW, scale: SCALE });
  });

  after(async () => {
    await b?.close();
    await server?.close();
    if (process.env.WOODLAND_KEEP_TEST_FILES) console.log(`# files kept in ${tmp}`);
    else for (const d of ['profile', 'upright', 'slow', 'site']) fs.rmSync(path.join(tmp, d), { recursive: true, force: true });
  });

  describe('the first load', () => {
    it('draws the woodland full screen, with no errors', async (t) => {
      await b.goto(server.url);
      const firstFrameMs = await waitForFirstFrame();
      t.diagnostic(`first frame ${firstFrameMs.toFixed(0)} ms after navigation`);
      const d = await dump();
      assert.ok(d.frame >= 1);
      assert.equal(d.season, 'summer');
      assert.ok(active(d, 'ground').length >= 1, 'the ground is in the scene (beside the pond and beyond it)');
      // The canvas covers the page, drawn at no more than one and a half pixels a CSS pixel and
      // scaled to the screen by the browser.
      const size = await evaluate(() => {
        const c = document.getElementById('canvas');
        return { w: c.width, h: c.height, cssW: c.clientWidth, cssH: c.clientHeight, pageW: innerWidth, pageH: innerHeight, ratio: devicePixelRatio };
      });
      t.diagnostic(`page ${size.pageW}x${size.pageH} at ${size.ratio}, canvas ${size.w}x${size.h}`);
      assert.equal(size.ratio, DRAWN);
      assert.deepEqual([size.cssW, size.cssH], [size.pageW, size.pageH]);
      assert.ok(Math.abs(size.w - size.pageW * DRAWN) <= 1 && Math.abs(size.h - size.pageH * DRAWN) <= 1, `canvas ${size.w}x${size.h}`);
      assert.equal(await evaluate(() => document.body.classList.contains('running')), true, 'the loading leaf goes away');
      assert.equal(await evaluate(() => document.body.classList.contains('failed')), false);
      assert.deepEqual(await errors(), []);
      assert.deepEqual(b.consoleLines.filter((l) => /woodland: |Aborted|error:/i.test(l)), []);
      await b.screenshot(shot('landscape'));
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
      const early = timing.entries.filter((e) => e.end <= timing.firstFrame);
      t.diagnostic(`before the first frame: ${early.map((e) => `${e.file} ${e.bytes}`).join(', ')}; ` +
        `sounds.pack ${pack.bytes} bytes, in at ${soundsMs.toFixed(0)} ms`);
      // Not every engine tells a page the sizes on the wire: what it tells is checked.
      const firstBytes = early.reduce((sum, e) => sum + e.bytes, 0);
      assert.ok(firstBytes < pack.bytes * 2, 'the first frame does not wait for the sounds');
      for (const e of timing.entries.filter((x) => /\.(wasm|data|pack|js)$/.test(x.file) && x.bytes > 0)) {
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
      // Once for the page and, where the engine keeps no HTTP cache, once for the offline copy.
      const most = b.revalidates ? 1 : 2;
      const twice = [...server.requests].filter(([, n]) => n > most);
      assert.deepEqual(twice, [], `no file sent in full more than ${most} times`);
      if (!b.revalidates) {
        t.diagnostic(`${engine} keeps no HTTP cache under automation: the offline copy downloads the site again`);
        return;
      }
      const checked = [...server.notModified.keys()];
      for (const f of ['/woodland.wasm', '/woodland.data', '/sounds.pack']) {
        assert.ok(checked.includes(f), `${f} revalidated, not sent again (304s: ${checked})`);
      }
      const siteBytes = fs.readdirSync(served).filter((f) => !f.endsWith('.br') && fs.statSync(path.join(served, f)).isFile())
        .reduce((sum, f) => sum + fs.statSync(path.join(served, f)).size, 0);
      t.diagnostic(`${files.length} files cached; ${server.bytes} bytes sent for a ${siteBytes}-byte site`);
      assert.ok(server.bytes < siteBytes * 0.6, `${server.bytes} bytes sent for a ${siteBytes}-byte site`);
    });

    it('keeps the browser from scrolling, zooming, selecting and opening menus', async () => {
      const page_ = await evaluate(() => {
        const canvas = document.getElementById('canvas');
        const cancelled = (type) => {
          const e = new Event(type, { bubbles: true, cancelable: true });
          canvas.dispatchEvent(e);
          return e.defaultPrevented;
        };
        const style = getComputedStyle(document.body);
        return {
          viewport: document.querySelector('meta[name=viewport]').content,
          body: style.touchAction,
          canvas: getComputedStyle(canvas).touchAction,
          select: style.userSelect || style.webkitUserSelect,
          // Where the engine knows the long-press callout (Safari on a phone), it is off.
          callout: CSS.supports('-webkit-touch-callout', 'none') ? style.webkitTouchCallout : 'none',
          overscroll: style.overscrollBehaviorY || 'none',
          scroll: [document.documentElement.scrollWidth <= innerWidth, document.documentElement.scrollHeight <= innerHeight],
          // A touchmove the page did not cancel would scroll or zoom; Safari pinches with gestures.
          cancelled: ['touchmove', 'gesturestart', 'gesturechange', 'contextmenu', 'selectstart', 'dblclick'].filter(cancelled),
        };
      });
      assert.match(page_.viewport, /user-scalable=no/);
      assert.match(page_.viewport, /viewport-fit=cover/);
      assert.equal(page_.body, 'none');
      assert.equal(page_.canvas, 'none');
      assert.equal(page_.select, 'none');
      assert.equal(page_.callout, 'none');
      assert.equal(page_.overscroll, 'none');
      assert.deepEqual(page_.scroll, [true, true]);
      assert.deepEqual(page_.cancelled, ['touchmove', 'gesturestart', 'gesturechange', 'contextmenu', 'selectstart', 'dblclick']);
    });

    it("keeps the edge strips clear of a notched phone's unsafe areas", async () => {
      // A notch and rounded corners beside the landscape view: the page is told the insets a
      // phone gives env(safe-area-inset-*) (every test engine has none of its own).
      const size = await pageSize();
      const before_ = await dump();
      await evaluate(() => {
        document.documentElement.style.setProperty('--inset-left', '47px');
        document.documentElement.style.setProperty('--inset-right', '47px');
      });
      await sleep(200);
      await frames(3);
      const rect = await evaluate(() => { const r = document.getElementById('canvas').getBoundingClientRect(); return [r.left, r.right]; });
      assert.deepEqual(rect.map(Math.round), [47, size.width - 47], `the canvas within the safe area (${rect})`);
      // The toy lays its view out for the canvas: its edge strips start at the safe area's edge.
      const d = await dump();
      const halfWidth = d.camera.orthoSize * (size.width - 94) / size.height;
      const x = (name) => d.objects.find((o) => o.name === name).position[0];
      assert.ok(before_.camera.orthoSize === d.camera.orthoSize);
      assert.ok(halfWidth > 0 && x('rightArea') > x('leftArea'));
      await evaluate(() => {
        document.documentElement.style.removeProperty('--inset-left');
        document.documentElement.style.removeProperty('--inset-right');
      });
      await until((w) => Math.abs(document.getElementById('canvas').getBoundingClientRect().width - w) < 1, size.width, 5000, 'the canvas back');
      await frames(3);
    });

    if (engine === 'chromium') {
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
          const [r, g, b_] = png.at(want >> 1, Math.round(want * 0.4));
          assert.ok(g > r && g > b_, `green at the middle of the ${want}px icon, not ${[r, g, b_]}`);
        }
      });
    }

    it('can be put on the home screen of a phone: its icon, its splash and standalone start', async () => {
      const head = await evaluate(() => ({
        capable: document.querySelector('meta[name=apple-mobile-web-app-capable]')?.content,
        icon: document.querySelector('link[rel=apple-touch-icon]')?.getAttribute('href'),
        splashes: [...document.querySelectorAll('link[rel=apple-touch-startup-image]')].map((l) => ({ href: l.getAttribute('href'), media: l.media })),
      }));
      assert.equal(head.capable, 'yes');
      // Read from the site itself: only a phone putting the toy on its home screen asks for these.
      const icon = decodePng(fs.readFileSync(path.join(served, head.icon)));
      assert.deepEqual([icon.width, icon.height], [180, 180]);
      for (const [x, y] of [[0, 0], [179, 0], [0, 179], [179, 179], [90, 90]]) {
        assert.equal(icon.alpha(x, y), 255, `an opaque icon at ${x},${y} (a home screen fills see-through with black)`);
      }
      // A splash for each phone and tablet, in the sky's colour, the size of its screen turned.
      assert.ok(head.splashes.length >= 10, `${head.splashes.length} splash pictures`);
      for (const s of head.splashes) {
        const m = s.media.match(/device-width: *(\d+)px.*device-height: *(\d+)px.*pixel-ratio: *(\d+)/);
        assert.ok(m && /landscape/.test(s.media), s.media);
        const png = decodePng(fs.readFileSync(path.join(served, s.href)));
        assert.deepEqual([png.width, png.height], [m[2] * m[3], m[1] * m[3]], s.href);
        assert.deepEqual(png.at(4, 4).slice(0, 3), [0x8e, 0xd2, 0xf4], `${s.href} in the sky's colour`);
      }
    });
  });

  describe('playing with touch', () => {
    it('starts the sound only with the first touch', async () => {
      assert.equal(await evaluate(() => navigator.userActivation.hasBeenActive), false, 'nothing has touched the page yet');
      // The context is made with the page, so that the first touch can start it, sounds or not.
      assert.equal(await audioState(), 'suspended', 'no sound before a touch, as browsers require');
      // Every time the page asks the sound to start, counted.
      await evaluate(() => {
        window.woodlandResumes = 0;
        const resume = window.Module.SDL2.audioContext.resume;
        window.Module.SDL2.audioContext.resume = function () {
          ++window.woodlandResumes;
          return resume.call(this);
        };
      });
    });

    it("keeps a child's first drag whole while the view changes size under the finger", async (t) => {
      // The page asks for full screen on a touch's release, and a phone's browser bar comes and
      // goes: the view changes size while a finger is down. What the finger drags must stay
      // under it and the drag must go on: one tree, whose tip is where the finger was.
      const startSize = await pageSize();
      const taller = { width: startSize.width, height: startSize.height + 40 };
      const leavesBefore = active(await dump(), 'leaf(Clone)').length;
      await b.finger('down', toCss(at(0.5, 0.1), startSize));
      await frames(2);
      await b.finger('move', toCss(at(0.55, 0.3), startSize));
      await frames(3);
      // The toy holds still while the finger moves on and the view then changes size, so that
      // both reach it together, the move measured on the old view.
      let newSize = startSize, lifted = false;
      try {
        const moveTo = at(0.6, 0.5);
        const d0 = await dump();
        await evaluate(() => {
          window.Module.pauseMainLoop();
          window.woodlandTestMoves = 0;
          document.addEventListener('pointermove', () => ++window.woodlandTestMoves, true);
        });
        await b.finger('move', toCss(moveTo, startSize));
        // A browser may hold a move back until it next draws (WebKit does): the page has it first.
        await until(() => window.woodlandTestMoves > 0, undefined, 5000, 'the move reaches the page');
        await b.setViewport(taller);
        newSize = await until((h) => innerHeight !== h && { width: innerWidth, height: innerHeight }, startSize.height, 5000, 'the view changes size');
        await sleep(100);
        await evaluate(() => window.Module.resumeMainLoop());
        await frames(4);
        const d1 = await dump();
        assert.equal(active(d1, 'leaf(Clone)').length, leavesBefore, 'the drag goes on: no crown of leaves yet');
        const want = worldAt(d0, moveTo, startSize);
        const branches = active(d1, 'branch(Clone)');
        const tip = tipOf(branches[branches.length - 1]);
        t.diagnostic(`a ${b.fingerIsMouse ? 'mouse standing in for the finger' : 'finger'}; ` +
          `view ${startSize.width}x${startSize.height} -> ${newSize.width}x${newSize.height}; tip at ${tip.map((v) => v.toFixed(2))}, ` +
          `the finger was at ${want.map((v) => v.toFixed(2))}`);
        assert.ok(Math.hypot(tip[0] - want[0], tip[1] - want[1]) < 0.2, `the tip (${tip}) is where the finger was (${want})`);
        // And on: the finger moves, the tree follows it on the new view, and the release crowns it.
        await b.finger('move', toCss(at(0.6, 0.75), newSize));
        await frames(3);
        await b.finger('up');
        lifted = true;
        await frames(3);
        const d2 = await dump();
        assert.equal(active(d2, 'leaf(Clone)').length, leavesBefore + 1, 'one crown of leaves, at the release');
        // One tree, not cut in two: every segment grows from the tip of another, but the first.
        const pieces = active(d2, 'branch(Clone)');
        const loose = pieces.filter((p) => !pieces.some((q) => q !== p && Math.hypot(...tipOf(q).map((v, i) => v - p.position[i])) < 0.05));
        assert.equal(loose.length, 1, `one tree of ${pieces.length} segments, not ${loose.length}`);
      } finally {
        // Whatever failed, the next journey starts with the finger lifted and the toy running.
        await evaluate(() => window.Module.resumeMainLoop());
        if (!lifted) await b.finger('up').catch(() => {});
      }
      await b.setViewport(VIEW);
      await until((h) => innerHeight !== h, newSize.height, 5000, 'the view back');
      await frames(3);
    });

    it('grows a tree where a finger drags up from the ground, and draws it', async (t) => {
      const before_ = decodePng(await b.screenshot());
      const d0 = await dump();
      await touchPath([at(0.3, 0.1), at(0.3, 0.25), at(0.3, 0.4)]);
      const d = await dump();
      const branches = active(d, 'branch(Clone)').filter((o) => !d0.objects.some((p) => p.id === o.id));
      assert.ok(branches.length >= 2, `branches grew (${branches.length})`);
      assert.ok(branches.every((o) => o.tag === 'tree'));
      assert.equal(active(d, 'leaf(Clone)').length, active(d0, 'leaf(Clone)').length + 1, 'the released drag ends in a crown of leaves');
      const xs = branches.map((o) => o.position[0]);
      assert.ok(Math.max(...xs) - Math.min(...xs) < 1.5, `one upright tree (x ${xs})`);

      const after_ = decodePng(await b.screenshot(shot('tree')));
      t.diagnostic(`screenshot: ${shot('tree')}`);
      // Bark pixels in a band around the drag, from the top of the picture down to the ground.
      const band = [after_.width * 0.3 - 40 * SCALE, 0, after_.width * 0.3 + 40 * SCALE, after_.height * 0.9];
      const barkBefore = before_.width === after_.width && before_.height === after_.height ? countPixels(before_, ...band, bark) : 0;
      const barkAfter = countPixels(after_, ...band, bark);
      t.diagnostic(`bark pixels at the drag: ${barkBefore} before, ${barkAfter} after`);
      assert.ok(barkAfter > barkBefore + 1000, `the trunk is drawn (${barkBefore} -> ${barkAfter} bark pixels)`);
    });

    it('has the sound running after that touch, and every sound it played decoded', async (t) => {
      await waitForSounds();
      assert.ok(await evaluate(() => window.woodlandResumes) > 0, 'the touch asked for the sound');
      if (b.soundStartsOnInput) await audioIs('running', 2000, 'the sound starts');
      else t.diagnostic(`${engine} lets no automated input start sound: the page asked, the sound is ${await audioState()}`);
      // The growing tree played its sound: the mixer keeps the last sound it could not decode.
      assert.deepEqual(JSON.parse(await evaluate(() => window.woodlandAudio())), { open: true, error: '' });
    });

    it('grows another tree and moves the view with a swipe from the right edge strip', async () => {
      const leaves = active(await dump(), 'leaf(Clone)').length;
      await touchPath([at(0.75, 0.1), at(0.75, 0.25), at(0.75, 0.4)]);
      assert.equal(active(await dump(), 'leaf(Clone)').length, leaves + 1);
      const x0 = (await dump()).camera.position[0];
      await touchPath([at(0.99, 0.5), at(0.6, 0.5), at(0.2, 0.5)]);
      await sleep(800);  // the view glides after the finger lifts
      const x1 = (await dump()).camera.position[0];
      assert.ok(x1 > x0 + 3, `the view moved right (camera x ${x0} -> ${x1})`);
    });

    // The CSS point of the page at which the camera of dump d shows world point w.
    const cssAt = async (d, w) => {
      const r = await evaluate(() => { const c = document.getElementById('canvas').getBoundingClientRect(); return [c.left, c.top, c.width, c.height]; });
      const half = d.camera.orthoSize, aspect = r[2] / r[3];
      return [r[0] + ((w[0] - d.camera.position[0]) / (2 * half * aspect) + 0.5) * r[2],
        r[1] + (0.5 - (w[1] - d.camera.position[1]) / (2 * half)) * r[3]];
    };
    // The object called name whose parent is called parent (or that has no parent).
    const objectIn = (d, name, parent) => d.objects.find((o) => o.name === name &&
      (parent ? d.objects.find((p) => p.id === o.parent)?.name === parent : o.parent === null));
    const pose = (o) => JSON.stringify([o.localPosition, o.rotation, o.scale]);
    async function tap(css) {
      await b.finger('down', css);
      await frames(2);
      await b.finger('up');
    }

    it('answers a tap on the sun, the bush, the rock and the hills, as on the desktop', async (t) => {
      // The view swiped to the pond's end (from the left edge strip), where all four show.
      await touchPath([at(0.01, 0.5), at(0.4, 0.5), at(0.8, 0.5)]);
      await sleep(800);
      const d = await dump();
      const sun = objectIn(d, 'touch', 'sun'), bush = objectIn(d, 'touch', 'bush'), rock = objectIn(d, 'rock', 'Pond');
      const pieces = [
        // what is tapped (the middle of its touch area), and what wiggles
        ['sun', sun.position, objectIn(d, 'sun', 'Main Camera')],
        ['bush', [bush.position[0], bush.position[1] + 0.6], objectIn(d, 'bush', 'Field')],
        ['rock', [rock.position[0] - 0.3, rock.position[1] + 3.9], rock],
        // a stretch of the far hills with nothing in front of it, between the pond and the bush
        ['hills', [-14, -5.2], objectIn(d, 'hillsSummer', 'far')],
      ];
      const poseOf = async (id) => pose((await dump()).objects.find((o) => o.id === id));
      for (const [what, world, moves] of pieces) {
        const rest = pose(moves);
        await tap(await cssAt(await dump(), world));
        // It swings back and forth for 0.6 s, through its rest pose on the way: any pose away
        // from rest shows the tap.
        let moved = false;
        for (let i = 0; i < 10 && !moved; ++i) moved = (await poseOf(moves.id)) !== rest;
        assert.ok(moved, `the ${what} wiggles when tapped`);
        await sleep(900);
        assert.equal(await poseOf(moves.id), rest, `the ${what} comes back to rest`);
        t.diagnostic(`the ${what} answered`);
      }
    });

    it("covers every pixel with the season's black", async (t) => {
      const d = await dump();
      const button = objectIn(d, 'seasonButton', 'Main Camera');
      await tap(await cssAt(d, button.position));
      const black = objectIn(d, 'black', null);
      await until((id) => JSON.parse(window.woodlandDump()).objects.find((o) => o.id === id).sprite.color[3] >= 1, black.id, 5000,
        'the screen fully black');
      const png = decodePng(await b.screenshot(shot('season-black')));
      const lit = (px) => Math.max(px[0], px[1], px[2]) > 8;
      const edges = countPixels(png, 0, 0, png.width, 3, lit) + countPixels(png, 0, png.height - 3, png.width, png.height, lit) +
        countPixels(png, 0, 0, 3, png.height, lit) + countPixels(png, png.width - 3, 0, png.width, png.height, lit);
      const all = countPixels(png, 0, 0, png.width, png.height, lit);
      t.diagnostic(`${png.width}x${png.height} screenshot while black: ${all} pixels not black, ${edges} of them at the edges`);
      assert.equal(all, 0, 'nothing of the woodland shows');
      // Back to summer for what follows, once the black has cleared.
      await until(() => JSON.parse(window.woodlandDump()).season === 'winter', undefined, 5000, 'winter');
      await until((id) => JSON.parse(window.woodlandDump()).objects.find((o) => o.id === id).sprite.color[3] === 0, black.id, 10000, 'the black gone');
      await tap(await cssAt(await dump(), button.position));
      await until(() => JSON.parse(window.woodlandDump()).season === 'summer', undefined, 10000, 'summer again');
      await until((id) => JSON.parse(window.woodlandDump()).objects.find((o) => o.id === id).sprite.color[3] === 0, black.id, 10000, 'the black gone');
    });

    it('ends the tutorial and writes it to the store, in localStorage', async () => {
      await until(() => JSON.parse(window.woodlandStore()).TUTORIAL === 1, undefined, 5000, 'TUTORIAL written');
      assert.deepEqual(await store(), { TUTORIAL: 1 });
      assert.equal(active(await dump(), 'tutorial').length, 0, 'the tutorial hand is gone');
      const saved = await evaluate(() => Object.keys(localStorage).map((k) => localStorage.getItem(k)));
      assert.deepEqual(saved.map((v) => JSON.parse(v)), [{ TUTORIAL: 1 }]);
    });

    it('holds still and falls silent while the page is hidden, and plays on when it is back', async () => {
      // The page is told it is hidden, as a phone tells it when the child switches away.
      const setHidden = (hidden) => evaluate((h) => {
        Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => (h ? 'hidden' : 'visible') });
        Object.defineProperty(document, 'hidden', { configurable: true, get: () => h });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
      await setHidden(true);
      await audioIs('suspended', 1000, 'silent within a second of being hidden');
      const hiddenAt = (await dump()).frame;
      await sleep(400);
      assert.equal((await dump()).frame, hiddenAt, 'no frames run while hidden');
      const asked = await evaluate(() => window.woodlandResumes);
      await setHidden(false);
      if (b.soundStartsOnInput) await audioIs('running', 2000, 'the sound is back');
      else assert.ok(await evaluate(() => window.woodlandResumes) > asked, 'the page asks for the sound back');
      const frame = (await dump()).frame;
      await frames(5);
      assert.ok((await dump()).frame >= frame + 5, 'frames go on');
    });
  });

  describe('the second load', () => {
    it('reads the store back after a reload', async () => {
      b.pageErrors.length = 0;
      await b.reload();
      await waitForFirstFrame();
      // The start after a finished tutorial counts itself and asks for a review instead.
      assert.deepEqual(await store(), { TUTORIAL: 2 });
      const d = await dump();
      assert.equal(active(d, 'tutorial').length, 0);
      assert.equal(active(d, 'popup').length, 1);
      assert.deepEqual(await errors(), []);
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
      // Software WebGL keeps the page's thread so busy that a browser may put the update check
      // off for a minute: the toy holds still meanwhile.
      await evaluate(() => window.Module.pauseMainLoop());
      await evaluate(async () => { await (await navigator.serviceWorker.getRegistration()).update(); });
      await until(async () => {
        const keys = (await caches.keys()).filter((k) => k.startsWith('woodland-'));
        return keys.length === 1 && keys[0].endsWith('-next');
      }, undefined, 15000, 'the new cache replaces the old one');
      assert.notDeepEqual(await cachesNow(), [old]);
      await b.reload();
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
      b.pageErrors.length = 0;
      await b.reload();
      const firstFrameMs = await waitForFirstFrame();
      t.diagnostic(`offline first frame ${firstFrameMs.toFixed(0)} ms after navigation`);
      await frames(5);
      const d = await dump();
      assert.ok(active(d, 'ground').length >= 1);
      assert.deepEqual(await store(), { TUTORIAL: starts + 1 }, 'a start like any other');
      assert.deepEqual(await errors(), []);
      await b.screenshot(shot('offline'));
    });
  });

  if (engine === 'chromium') {
    describe('a phone without WebGL', () => {
      it('still draws the whole woodland, in software', async () => {
        const plain = await b.context.newPage();
        try {
          await plain.addInitScript(() => {
            const get = HTMLCanvasElement.prototype.getContext;
            HTMLCanvasElement.prototype.getContext = function (type, ...rest) {
              return /webgl/.test(type) ? null : get.call(this, type, ...rest);
            };
          });
          const errs = [];
          plain.on('pageerror', (e) => errs.push(e.message));
          await plain.goto(server.url);  // served by the service worker: the server is gone by now
          await plain.waitForFunction(() => window.woodlandFirstFrameMs > 0, null, { timeout: 30000 });
          await plain.waitForTimeout(300);
          assert.deepEqual(errs, []);
          const size = await plain.evaluate(() => [canvas.width, canvas.height]);
          assert.deepEqual(size, [VIEW.width, VIEW.height], 'one canvas pixel per CSS pixel');
          // The ground reaches the bottom right corner, not just the top left quarter of the screen.
          const png = decodePng(await plain.screenshot({ path: shot('software') }));
          const corner = dirtAtBottomRight(png);
          assert.ok(corner > png.width * 0.25 * png.height * 0.08 * 0.3, `dirt at the bottom right (${corner} pixels)`);
        } finally {
          await plain.close();
        }
      });
    });

    describe('a slow mobile network', () => {
      it("has the first view's sprites drawn while the program downloads, and uses them", async (t) => {
        // Its own server: the one the other tests share has been stopped by now.
        const slowServer = await serve(served);
        const slow = await openBrowser('chromium', { profileDir: path.join(tmp, 'slow'), viewport: VIEW, scale: SCALE });
        try {
          const p = slow.page;
          await slow.cdp.send('Network.enable');
          await slow.cdp.send('Network.emulateNetworkConditions', {
            offline: false, latency: SLOW.latency, downloadThroughput: SLOW.downloadThroughput, uploadThroughput: SLOW.uploadThroughput,
          });
          await p.goto(slowServer.url);
          await p.waitForFunction(() => window.woodlandFirstFrameMs > 0, null, { timeout: 60000 });
          const used = await p.evaluate(() => Module.svgPictures.aheadUsed);
          const drawn = await p.evaluate(() => Module.svgPictures.drawn);
          t.diagnostic(`${used} of the ${drawn} rasters before the first frame were drawn ahead`);
          assert.ok(used >= 15, `${used} rasters drawn ahead were used`);
          assert.equal(await p.evaluate(() => Module.svgPictures.early), null, 'what was drawn ahead goes once the first frame is up');
          assert.deepEqual(slow.pageErrors, []);
        } finally {
          await slow.close();
          await slowServer.close();
        }
      });
    });
  }

  describe('a phone held upright', () => {
    before(async () => {
      // A new phone: its own profile and a server of its own (the first one was stopped above).
      // Its screen takes the window either way round; it is turned by turning the window, so
      // it does not go full screen.
      await b?.close();
      server = await serve(served);
      b = await openBrowser(engine, {
        profileDir: path.join(tmp, 'upright'), viewport: UPRIGHT, scale: SCALE, screen: { width: VIEW.width, height: VIEW.width }, fullscreen: false,
      });
    });

    const touchUnseen = async (points) => {
      await b.finger('down', points[0]);
      for (const p of points.slice(1)) {
        await sleep(60);
        await b.finger('move', p);
      }
      await b.finger('up');
      await sleep(200);
    };
    // A drag up from the bottom middle of the page, wherever that is.
    const dragUp = ({ width: w, height: h }) => [[w / 2, h * 0.9], [w / 2, h * 0.75], [w / 2, h * 0.6], [w / 2, h * 0.45]];
    const turnPicture = () => evaluate(() => {
      const turn = document.getElementById('turn');
      const r = turn.getBoundingClientRect();
      return { display: getComputedStyle(turn).display, w: r.width, h: r.height, pageW: innerWidth, pageH: innerHeight };
    });

    it('shows the turning phone and does not start the toy under it', async () => {
      await b.goto(server.url);
      await until(() => window.woodlandReadyMs, undefined, 30000, 'the program loaded');
      await touchUnseen(dragUp(await pageSize()));
      await sleep(500);
      const turn = await turnPicture();
      assert.deepEqual([turn.display, turn.w, turn.h], ['flex', turn.pageW, turn.pageH]);
      assert.ok(turn.pageH > turn.pageW);
      assert.equal(await evaluate(() => window.woodlandFirstFrameMs), undefined, 'no frame drawn upright');
      assert.equal(await evaluate(() => window.woodlandDump()), '{}', 'the scene has not started');
      assert.deepEqual(await evaluate(() => Object.keys(localStorage)), [], 'no start counted');
      await b.screenshot(shot('upright'));
    });

    it('starts when turned, laid out for the landscape view, with nothing grown', async (t) => {
      await b.setViewport(VIEW);
      await waitForFirstFrame();
      await frames(3);
      const d = await dump();
      assert.equal(active(d, 'branch(Clone)').length, 0, 'the upright drag grew nothing');
      assert.equal(active(d, 'tutorial').length, 1, 'the tutorial runs from its start');
      assert.deepEqual(await store(), {}, 'a first start: nothing counted yet');
      const x = (name) => d.objects.find((o) => o.name === name).position[0];
      const canvas = await evaluate(() => [document.getElementById('canvas').width, document.getElementById('canvas').height]);
      const halfWidth = d.camera.orthoSize * canvas[0] / canvas[1];
      const width = x('rightArea') - x('leftArea');
      t.diagnostic(`edge objects ${width.toFixed(2)} apart; the landscape view is ${(2 * halfWidth).toFixed(2)} wide`);
      assert.ok(Math.abs(width - 2 * halfWidth) < 0.05, `edge objects at the landscape view's borders (${width} vs ${2 * halfWidth})`);
      assert.equal((await turnPicture()).display, 'none');
      await b.screenshot(shot('turned'));
    });

    it('holds still and lets nothing through when turned upright again, and plays on when turned back', async () => {
      await b.setViewport(UPRIGHT);
      await until(() => innerHeight > innerWidth, undefined, 5000, 'upright');
      await sleep(300);
      const frame = (await dump()).frame;
      await touchUnseen(dragUp(await pageSize()));
      await sleep(300);
      const d = await dump();
      assert.equal(d.frame, frame, 'no frames run while upright');
      await b.setViewport(VIEW);
      await until(() => innerHeight < innerWidth, undefined, 5000, 'landscape');
      await frames(5);
      assert.equal(active(await dump(), 'branch(Clone)').length, 0, 'the touches made upright reached nothing');
      await touchPath([at(0.5, 0.1), at(0.5, 0.25), at(0.5, 0.4)]);
      assert.ok(active(await dump(), 'branch(Clone)').length >= 2, 'a landscape drag grows a tree');
      assert.deepEqual(await errors(), []);
    });

    it('shows the turning phone on a tablet held upright too', async () => {
      await b.setViewport({ width: 768, height: 1024 });
      await until(() => innerHeight > innerWidth, undefined, 5000, 'upright');
      assert.equal((await turnPicture()).display, 'flex');
      await b.setViewport(VIEW);
      await until(() => innerHeight < innerWidth, undefined, 5000, 'landscape');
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
      await b.setViewport({ width: 740, height: 360 });
      await until(() => innerWidth === 740, undefined, 5000, 'the new size');
      await frames(3);
      const redrawn = await evaluate(() => Module.svgPictures.drawn) - drawn;
      t.diagnostic(`${sprites} sprites decoded; ${drawn} rasters drawn by the browser before the new size, ${redrawn} for it`);
      assert.ok(redrawn > 5, `the new size's rasters came from the browser (${redrawn})`);
      assert.deepEqual(await errors(), []);
      await b.setViewport(VIEW);
    });

    it('draws each sprite from the shared sheet as its own file would draw', async (t) => {
      // The sprites share one decoded document; a sprite drawn from it must match its file decoded
      // on its own, gradients and all (their names are renamed per sprite in the sheet). Gecko draws
      // a sprite from the sheet a little softer than from its own file (as from a raster of the
      // sheet at another size): there the share of pixels apart is held small, which a sprite
      // painted with another's gradient or cut from the wrong place would not be.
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
        let shared = 0, worst = 0, worstAt = '', worstShare = 0, worstShareAt = '';
        for (const [text, id] of pictures.byText) {
          const p = pictures.list[id - 1];
          if (pictures.list.filter((q) => q.img === p.img).length < 2) continue;
          ++shared;
          const own = new Image();
          own.src = 'data:image/svg+xml;charset=utf-8,' + encodeURIComponent(text);
          await own.decode();
          const a = draw(p.img, p.x, p.y, p.w, p.h), c = draw(own, 0, 0, own.naturalWidth, own.naturalHeight);
          if (a.length !== c.length) return { shared, worst: 256, worstAt: `${text.slice(0, 80)}: size`, worstShare: 1 };
          let apart = 0;
          for (let i = 0; i < a.length; i += 4) {
            let d = 0;
            for (let k = 0; k < 4; ++k) d = Math.max(d, Math.abs(a[i + k] - c[i + k]));
            if (d > worst) worst = d, worstAt = text.slice(0, 160);
            if (d > 16) ++apart;
          }
          if (apart * 4 / a.length > worstShare) worstShare = apart * 4 / a.length, worstShareAt = text.slice(0, 160);
        }
        return { shared, worst, worstAt, worstShare, worstShareAt };
      });
      t.diagnostic(`${result.shared} sprites in the sheet; largest difference ${result.worst}, ` +
        `at most ${(100 * result.worstShare).toFixed(1)} % of a sprite's pixels more than 16 levels apart`);
      assert.ok(result.shared > 20, `${result.shared} sprites in the sheet`);
      if (engine === 'firefox') assert.ok(result.worstShare < 0.25, `${(100 * result.worstShare).toFixed(1)} % apart at ${result.worstShareAt}`);
      else assert.ok(result.worst <= 2, `${result.worst} levels apart at ${result.worstAt}`);
    });

    it('plays on without the sprites the browser has no picture of, and draws them once it has', async (t) => {
      // The browser is the browser build's only rasteriser: a sprite it cannot draw is left out
      // (and said so), never a fault that stops the toy. Its pictures back, the next size draws.
      const framesBefore = (await dump()).frame;
      await evaluate(() => {
        Module.svgPicturesKept = Module.svgPictures.byText;
        Module.svgPictures.byText = new Map();
      });
      try {
        await b.setViewport({ width: 700, height: 350 });
        await until(() => innerWidth === 700, undefined, 5000, 'the new size');
        await frames(3);
        const bare = decodePng(await b.screenshot(shot('no-pictures')));
        t.diagnostic(`${dirtAtBottomRight(bare)} dirt-coloured pixels at the bottom right with no pictures`);
        assert.ok((await dump()).frame > framesBefore + 3, 'the frames go on');
        assert.deepEqual(await errors(), []);
      } finally {
        await evaluate(() => { Module.svgPictures.byText = Module.svgPicturesKept; });
      }
      await b.setViewport({ width: 720, height: 360 });
      await until(() => innerWidth === 720, undefined, 5000, 'another size');
      await frames(3);
      const png = decodePng(await b.screenshot(shot('pictures-back')));
      const corner = dirtAtBottomRight(png);
      t.diagnostic(`${corner} dirt-coloured pixels at the bottom right with the pictures back`);
      assert.ok(corner > png.width * 0.25 * png.height * 0.08 * 0.3, `dirt at the bottom right (${corner} pixels)`);
      assert.deepEqual(await errors(), []);
      await b.setViewport(VIEW);
    });
  });
}
