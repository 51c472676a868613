// Frames a second of the toy in headless Chromium on a phone held sideways (844x390 CSS pixels at
// a device scale of 3), the empty woodland and then after twenty trees grown by touch: for each
// site given, RUNS fresh starts, each measured over three seconds, and the medians. Beside each
// rate, the CPU time that all of the browser's processes (the page, the GPU process's software
// WebGL, the compositor) spent a frame: at the screen's 60 frames a second the rate says nothing
// more, and on a busy machine the rate falls with what else runs while this holds. With
// --uncapped the site is also played as it would be without the page's cap on the drawing
// buffer (a copy with the cap lifted), in turn with the capped one.
//   node fps.mjs [--uncapped] [--runs N] SITE_DIR...
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import { openBrowser } from './engines.mjs';
import { serve } from './server.mjs';

const VIEW = { width: 844, height: 390 };
const SCALE = 3;
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const args = process.argv.slice(2);
const uncapped = args.includes('--uncapped');
const runsAt = args.indexOf('--runs');
const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 5;
const sites = args.filter((a, i) => !a.startsWith('--') && args[i - 1] !== '--runs').map((s) => path.resolve(s));
if (!sites.length) {
  console.error('usage: node fps.mjs [--uncapped] [--runs N] SITE_DIR...');
  process.exit(2);
}
const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-fps-'));

// The same site with the page's cap lifted: every device pixel drawn.
function withoutCap(site) {
  const copy = path.join(tmp, `uncapped-${path.basename(site)}`);
  fs.cpSync(site, copy, { recursive: true });
  const page = path.join(copy, 'index.html');
  const text = fs.readFileSync(page, 'utf8');
  const lifted = text.replace(/var mostPixelsPerCssPixel = [0-9.]+;/, 'var mostPixelsPerCssPixel = Infinity;');
  if (lifted === text) throw new Error(`${site}: no cap in its page to lift`);
  fs.writeFileSync(page, lifted);
  return copy;
}

// The CPU time, in milliseconds, that the process pid and every process below it have used.
function treeCpuMs(pid) {
  const children = new Map();
  let ticks = 0;
  const used = new Map();
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${name}/stat`, 'utf8');
    } catch {
      continue;  // gone meanwhile
    }
    // The fields after the command's name, which may hold spaces: state, ppid, ... utime, stime.
    const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    const ppid = Number(f[1]);
    if (!children.has(ppid)) children.set(ppid, []);
    children.get(ppid).push(Number(name));
    used.set(Number(name), Number(f[11]) + Number(f[12]));
  }
  for (const todo = [pid]; todo.length;) {
    const p = todo.pop();
    ticks += used.get(p) || 0;
    todo.push(...(children.get(p) || []));
  }
  return (ticks * 1000) / CLOCK_TICKS;
}
// The browser's own process: the one started with profileDir as its profile (its helpers are below it).
function browserPid(profileDir) {
  for (const name of fs.readdirSync('/proc')) {
    if (!/^[0-9]+$/.test(name)) continue;
    try {
      const args = fs.readFileSync(`/proc/${name}/cmdline`, 'utf8').split('\0');
      if (args.includes(`--user-data-dir=${profileDir}`) && !args.some((a) => a.startsWith('--type='))) return Number(name);
    } catch {
      // gone meanwhile
    }
  }
  throw new Error(`no browser process for ${profileDir}`);
}
const CLOCK_TICKS = Number(execFileSync('getconf', ['CLK_TCK'], { encoding: 'utf8' }).trim()) || 100;

// Frames a second over the next few seconds, and the browser's CPU milliseconds a frame.
async function framesPerSecond(b, seconds) {
  const at = () => b.evaluate(() => [JSON.parse(window.woodlandDump()).frame, performance.now()]);
  const [f0, t0] = await at();
  const cpu0 = treeCpuMs(b.pid);
  await sleep(seconds * 1000);
  const [f1, t1] = await at();
  const cpu1 = treeCpuMs(b.pid);
  return { fps: ((f1 - f0) * 1000) / (t1 - t0), cpuMs: (cpu1 - cpu0) / Math.max(1, f1 - f0) };
}

// One start: the empty woodland's rate, then twenty trees dragged up from the ground across the
// view, and the rate again once they have grown.
async function oneRun(url, profileDir) {
  const b = await openBrowser('chromium', { profileDir, viewport: VIEW, scale: SCALE });
  b.pid = browserPid(profileDir);
  try {
    await b.goto(url);
    for (let end = Date.now() + 60000; !(await b.evaluate(() => window.woodlandFirstFrameMs));) {
      if (Date.now() > end) throw new Error('no first frame');
      await sleep(50);
    }
    await sleep(1500);
    const buffer = await b.evaluate(() => [canvas.width, canvas.height]);
    const empty = await framesPerSecond(b, 3);
    const frameNow = async () => JSON.parse(await b.evaluate(() => window.woodlandDump())).frame;
    const waitFrames = async (n) => {
      const start = await frameNow();
      while ((await frameNow()) < start + n) await sleep(10);
    };
    for (let i = 0; i < 20; ++i) {
      const x = (0.15 + (0.7 * i) / 19) * VIEW.width;
      await b.finger('down', [x, 0.9 * VIEW.height]);
      await waitFrames(2);
      for (const y of [0.75, 0.62, 0.5, 0.38, 0.26]) {
        await b.finger('move', [x, y * VIEW.height]);
        await waitFrames(2);
      }
      await b.finger('up');
      await waitFrames(2);
    }
    await sleep(2000);
    const d = JSON.parse(await b.evaluate(() => window.woodlandDump()));
    const segments = d.objects.filter((o) => o.name === 'branch(Clone)' && o.active).length;
    const trees = d.objects.filter((o) => o.name === 'leaf(Clone)' && o.active).length;
    const grown = await framesPerSecond(b, 3);
    return { buffer, empty, grown, segments, trees };
  } finally {
    await b.close();
  }
}

const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
const variants = sites.flatMap((site) => (uncapped ? [[`${site} (uncapped)`, withoutCap(site)], [site, site]] : [[site, site]]));
const results = new Map(variants.map(([name]) => [name, []]));
try {
  // The variants take turns, so that whatever else the machine does falls on each alike.
  for (let run = 0; run < runs; ++run) {
    for (const [name, dir] of variants) {
      const server = await serve(dir);
      try {
        const r = await oneRun(server.url, path.join(tmp, `p${run}-${results.get(name).length}-${path.basename(dir)}`));
        results.get(name).push(r);
        console.log(`${name} run ${run + 1}: buffer ${r.buffer.join('x')}, empty ${r.empty.fps.toFixed(1)} fps ` +
          `(${r.empty.cpuMs.toFixed(1)} ms CPU a frame), ${r.trees} trees of ${r.segments} segments ` +
          `${r.grown.fps.toFixed(1)} fps (${r.grown.cpuMs.toFixed(1)} ms)`);
      } finally {
        await server.close();
      }
    }
  }
} finally {
  fs.rmSync(tmp, { recursive: true, force: true });
}
const range = (xs) => `${Math.min(...xs).toFixed(1)}-${Math.max(...xs).toFixed(1)}`;
for (const [name, rs] of results) {
  const of = (phase, key) => rs.map((r) => r[phase][key]);
  console.log(`${name}: median of ${rs.length}: empty ${median(of('empty', 'fps')).toFixed(1)} fps ` +
    `(range ${range(of('empty', 'fps'))}; ${median(of('empty', 'cpuMs')).toFixed(1)} ms CPU a frame, ` +
    `range ${range(of('empty', 'cpuMs'))}), twenty trees (${median(rs.map((r) => r.segments))} segments) ` +
    `${median(of('grown', 'fps')).toFixed(1)} fps (range ${range(of('grown', 'fps'))}; ` +
    `${median(of('grown', 'cpuMs')).toFixed(1)} ms CPU a frame, range ${range(of('grown', 'cpuMs'))})`);
}
