// The three browser engines a child's phone or tablet may run, behind one small interface, so
// that the journeys in journeys.mjs are written once and played in each:
//   chromium  Debian's Chromium, headless, through Playwright's connection to it: real touch
//             events (Chrome DevTools touch input), device pixels by emulation.
//   firefox   Debian's Firefox ESR in a window under Xvfb (headless Firefox has no WebGL), through
//             WebDriver BiDi with puppeteer-core: real touch events; the device's pixel ratio is
//             the browser's own (a preference), as on a phone.
//   webkit    WebKitGTK's MiniBrowser in a window under Xvfb, through WebKitWebDriver. Its
//             WebDriver takes a "touch" pointer but the page gets mouse events all the same, so
//             the finger is a mouse here (which the toy takes as the same one pointer). The
//             device's pixel ratio is GDK's scale; the window is a phone's browser with its bar,
//             and full screen is the X screen, sized as the phone's.
// Each browser keeps a profile of its own (in a folder the caller names), so the service worker,
// the caches and localStorage outlive a reload as on a phone.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';

export const ENGINES = ['chromium', 'firefox', 'webkit'];

export function findOnPath(names) {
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

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// The expression that runs fn(arg) in the page and hands back its (awaited) value as JSON text,
// so that every engine returns the same plain values, undefined included.
function wrapped(fn, arg) {
  return `Promise.resolve().then(() => (${fn})(${arg === undefined ? '' : JSON.stringify(arg)}))` +
    '.then((v) => JSON.stringify({ v }))';
}
const unwrap = (text) => JSON.parse(text).v;

async function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
}

// An X server of its own for a browser that needs a window, with the screen of the phone it
// plays (width x height in device pixels). Resolves to { display, close() }.
async function startX(width, height) {
  const xvfb = findOnPath(['Xvfb']);
  assert.ok(xvfb, 'no Xvfb on PATH (apt-get install xvfb)');
  for (let attempt = 0; attempt < 20; ++attempt) {
    // A display well above those people and other tools take, and one nobody holds.
    const n = 301 + Math.floor(Math.random() * 600);
    if (fs.existsSync(`/tmp/.X${n}-lock`) || fs.existsSync(`/tmp/.X11-unix/X${n}`)) continue;
    const proc = spawn(xvfb, [`:${n}`, '-screen', '0', `${width}x${height}x24`, '-nolisten', 'tcp'], { stdio: 'ignore' });
    const up = await new Promise((resolve) => {
      const end = Date.now() + 5000;
      const check = () => {
        if (proc.exitCode !== null) return resolve(false);
        if (fs.existsSync(`/tmp/.X11-unix/X${n}`)) return resolve(true);
        if (Date.now() > end) return resolve(false);
        setTimeout(check, 25);
      };
      check();
    });
    if (up) {
      // A test process that dies leaves no X server behind.
      const stop = () => proc.kill();
      process.once('exit', stop);
      return {
        display: `:${n}`,
        close: () => new Promise((done) => {
          process.off('exit', stop);
          if (proc.exitCode !== null) return done();
          proc.once('exit', () => done());
          proc.kill();
        }),
      };
    }
    proc.kill();
  }
  assert.fail('could not start Xvfb');
}

// Opens engine with a new profile in profileDir. viewport is the page's size in CSS pixels (in
// WebKit, at first, the window's: its bar and the page), scale the device pixels per CSS pixel.
// For the engines in a window, screen (CSS pixels) is the X screen, what full screen fills; by
// default the viewport's size. fullscreen: false has the browser refuse the page's requests for
// full screen (for a test that turns the window).
export async function openBrowser(engine, { profileDir, viewport, scale, screen = viewport, fullscreen = true }) {
  if (engine === 'chromium') return openChromium(profileDir, viewport, scale);
  if (engine === 'firefox') return openFirefox(profileDir, viewport, scale, screen, fullscreen);
  if (engine === 'webkit') return openWebKit(profileDir, viewport, scale, screen, fullscreen);
  throw new Error(`no engine ${engine}`);
}

// What every engine's browser offers the journeys.
class Browser {
  constructor(name) {
    this.name = name;
    this.pageErrors = [];    // uncaught errors the engine reported (where it reports them)
    this.consoleLines = [];  // 'type: text' (where the engine reports them)
    this.fingerIsMouse = false;
    // Firefox never lets sound start from the input its automation makes (touch, mouse or keys,
    // though they count as the user's activation otherwise): there a test sees the page ask for
    // it, not the sound start.
    this.soundStartsOnInput = true;
    // WebKit's automation runs with no HTTP cache: the service worker's install downloads every
    // file again rather than being told that the page's copy is current.
    this.revalidates = true;
  }
}

async function openChromium(profileDir, viewport, scale) {
  const { chromium } = await import('playwright-core');
  const executablePath = findOnPath(['chromium', 'chromium-browser']);
  assert.ok(executablePath, 'no chromium on PATH (apt-get install chromium)');
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profileDir, {
    executablePath, headless: true, args, viewport, deviceScaleFactor: scale, hasTouch: true, isMobile: true,
  });
  const page = context.pages()[0] || (await context.newPage());
  const b = new Browser('chromium');
  page.on('pageerror', (e) => b.pageErrors.push(e.message));
  page.on('console', (m) => b.consoleLines.push(`${m.type()}: ${m.text()}`));
  const cdp = await context.newCDPSession(page);
  Object.assign(b, {
    context, page, cdp,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    // Not through page.evaluate: Playwright evaluates as if the user had just touched the page,
    // which would let the sound start without a touch.
    async evaluate(fn, arg) {
      const r = await cdp.send('Runtime.evaluate', { expression: wrapped(fn, arg), returnByValue: true, awaitPromise: true, userGesture: false });
      if (r.exceptionDetails) throw new Error(`in the page: ${r.exceptionDetails.exception?.description || r.exceptionDetails.text}`);
      return unwrap(r.result.value);
    },
    async finger(type, p) {
      const kind = { down: 'touchStart', move: 'touchMove', up: 'touchEnd' }[type];
      await cdp.send('Input.dispatchTouchEvent',
        { type: kind, touchPoints: type === 'up' ? [] : [{ x: p[0], y: p[1], id: 1, radiusX: 4, radiusY: 4, force: 1 }] });
    },
    // Straight from DevTools: Playwright's screenshot counts as the user's activation.
    async screenshot(file) {
      const size = page.viewportSize();
      const png = Buffer.from((await cdp.send('Page.captureScreenshot',
        { format: 'png', clip: { x: 0, y: 0, width: size.width, height: size.height, scale } })).data, 'base64');
      if (file) fs.writeFileSync(file, png);
      return png;
    },
    setViewport: (size) => page.setViewportSize(size),
    close: () => context.close(),
  });
  return b;
}

async function openFirefox(profileDir, viewport, scale, screen, fullscreen) {
  const { default: puppeteer } = await import('puppeteer-core');
  const executablePath = findOnPath(['firefox-esr', 'firefox']);
  assert.ok(executablePath, 'no firefox-esr on PATH (apt-get install firefox-esr)');
  const x = await startX(Math.round(screen.width * scale), Math.round(screen.height * scale));
  fs.mkdirSync(profileDir, { recursive: true });
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath, headless: false, userDataDir: profileDir,
      env: { ...process.env, DISPLAY: x.display, MOZ_ENABLE_WAYLAND: '0' },
      extraPrefsFirefox: {
        'layout.css.devPixelsPerPx': String(scale),
        // Touch events as on a phone (under X there is no touch screen to detect), and a finger
        // that is a finger, not a mouse made from it.
        'dom.w3c_touch_events.enabled': 1,
        'full-screen-api.enabled': fullscreen,
        // Software GL (Mesa) passes for WebGL here, as a phone's GPU would.
        'webgl.force-enabled': true,
        'browser.shell.checkDefaultBrowser': false,
        'datareporting.policy.dataSubmissionEnabled': false,
      },
    });
  } catch (e) {
    await x.close();
    throw e;
  }
  const page = (await browser.pages())[0] || (await browser.newPage());
  const b = new Browser('firefox');
  b.soundStartsOnInput = false;
  page.on('pageerror', (e) => b.pageErrors.push(e.message));
  page.on('console', (m) => b.consoleLines.push(`${m.type()}: ${m.text()}`));
  const bidi = browser.connection;
  const context = () => page.mainFrame()._id;
  const setViewport = (size) => bidi.send('browsingContext.setViewport', { context: context(), viewport: size });
  await setViewport(viewport);
  Object.assign(b, {
    browser, page,
    goto: (url) => page.goto(url),
    reload: () => page.reload(),
    async evaluate(fn, arg) {
      const { result } = await bidi.send('script.evaluate', {
        expression: wrapped(fn, arg), target: { context: context() }, awaitPromise: true, userActivation: false,
      });
      if (result.type === 'exception') throw new Error(`in the page: ${result.exceptionDetails?.text}`);
      return unwrap(result.result.value);
    },
    async finger(type, p) {
      if (type === 'down') await page.touchscreen.touchStart(p[0], p[1]);
      else if (type === 'move') await page.touchscreen.touchMove(p[0], p[1]);
      else await page.touchscreen.touchEnd();
    },
    screenshot: (file) => page.screenshot(file ? { path: file } : {}),
    setViewport,
    async close() {
      await browser.close().catch(() => {});
      await x.close();
    },
  });
  return b;
}

async function openWebKit(profileDir, viewport, scale, screen, fullscreen) {
  const driverBin = findOnPath(['WebKitWebDriver']);
  assert.ok(driverBin, 'no WebKitWebDriver on PATH (apt-get install webkit2gtk-driver)');
  const miniBrowser = ['/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser', '/usr/lib/aarch64-linux-gnu/webkit2gtk-4.1/MiniBrowser']
    .find((f) => fs.existsSync(f));
  assert.ok(miniBrowser, 'no MiniBrowser (apt-get install webkit2gtk-driver)');
  const x = await startX(Math.round(screen.width * scale), Math.round(screen.height * scale));
  const port = await freePort();
  fs.mkdirSync(profileDir, { recursive: true });
  const driver = spawn(driverBin, [`--port=${port}`], {
    env: { ...process.env, DISPLAY: x.display, GDK_SCALE: String(scale), GDK_BACKEND: 'x11', XDG_CACHE_HOME: profileDir,
      XDG_DATA_HOME: profileDir },
    stdio: ['ignore', 'ignore', 'pipe'],
  });
  const stopDriver = () => driver.kill();
  process.once('exit', stopDriver);
  let driverLog = '';
  driver.stderr.on('data', (d) => { driverLog = (driverLog + d).slice(-4000); });
  const base = `http://127.0.0.1:${port}`;
  const call = async (method, where, body) => {
    const r = await fetch(base + where, { method, headers: { 'content-type': 'application/json' }, body: body && JSON.stringify(body) });
    const j = await r.json();
    if (j.value && j.value.error) throw new Error(`WebDriver ${where}: ${j.value.error}: ${j.value.message}`);
    return j.value;
  };
  let session;
  const shut = async () => {
    if (session) await call('DELETE', session).catch(() => {});
    process.off('exit', stopDriver);
    driver.kill();
    await x.close();
  };
  try {
    for (let end = Date.now() + 10000; ;) {
      try {
        await call('GET', '/status');
        break;
      } catch (e) {
        if (Date.now() > end) throw new Error(`WebKitWebDriver did not start: ${e.message} ${driverLog}`);
        await sleep(50);
      }
    }
    const s = await call('POST', '/session', { capabilities: { alwaysMatch: {
      browserName: 'MiniBrowser',
      'webkitgtk:browserOptions': { binary: miniBrowser, args: ['--automation',
        // As Safari on a phone: sound only after a gesture.
        '--media-playback-requires-user-gesture=true', `--enable-fullscreen=${fullscreen}`] },
    } } });
    session = `/session/${s.sessionId}`;
  } catch (e) {
    await shut();
    throw e;
  }
  const b = new Browser('webkit');
  b.fingerIsMouse = true;
  b.revalidates = false;
  const evaluate = async (fn, arg) => {
    const script = `const done = arguments[arguments.length - 1]; ${wrapped(fn, arg)}` +
      '.then(done, (e) => done(JSON.stringify({ error: String((e && e.stack) || e) })));';
    const text = await call('POST', `${session}/execute/async`, { script, args: [] });
    const r = JSON.parse(text);
    if (r.error) throw new Error(`in the page: ${r.error}`);
    return r.v;
  };
  // The window is the browser's, its bar above the page. It opens the size of the phone's screen
  // (viewport), so the page has that less the bar, as in a phone's browser until it goes full
  // screen; later sizes are the page's, the window made larger by the bar.
  const windowTo = async (width, height) => {
    await call('POST', `${session}/window/rect`, { x: 0, y: 0, width, height });
    await sleep(100);
  };
  const setViewport = async (size) => {
    for (let i = 0; i < 3; ++i) {
      const page = await evaluate(() => [innerWidth, innerHeight]).catch(() => null);
      const rect = await call('GET', `${session}/window/rect`);
      if (!page) return windowTo(size.width, size.height);
      if (page[0] === size.width && page[1] === size.height) return;
      await windowTo(rect.width + size.width - page[0], rect.height + size.height - page[1]);
    }
  };
  await windowTo(viewport.width, viewport.height);
  const actions = (list) => call('POST', `${session}/actions`, {
    actions: [{ type: 'pointer', id: 'finger', parameters: { pointerType: 'mouse' }, actions: list }],
  });
  Object.assign(b, {
    goto: (url) => call('POST', `${session}/url`, { url }),
    reload: () => call('POST', `${session}/refresh`, {}),
    evaluate,
    async finger(type, p) {
      if (type === 'down') await actions([{ type: 'pointerMove', x: Math.round(p[0]), y: Math.round(p[1]) }, { type: 'pointerDown', button: 0 }]);
      else if (type === 'move') await actions([{ type: 'pointerMove', x: Math.round(p[0]), y: Math.round(p[1]) }]);
      else await actions([{ type: 'pointerUp', button: 0 }]);
    },
    async screenshot(file) {
      const png = Buffer.from(await call('GET', `${session}/screenshot`), 'base64');
      if (file) fs.writeFileSync(file, png);
      return png;
    },
    setViewport,
    close: shut,
  });
  return b;
}
