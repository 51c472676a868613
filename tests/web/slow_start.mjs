// Measures the first frame on a slow mobile network in headless Chromium: 1.6 Mbit/s down,
// 750 kbit/s up, 150 ms latency, the CPU slowed four times; a fresh profile each run, the site
// served as a host would (server.mjs: the build's brotli copies where the browser takes them,
// gzip otherwise). Prints the times of the first frame and of the sounds' arrival (medians); given
// several sites, they take turns.
//   node slow_start.mjs [--runs N] [SITE_DIR...]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

import { chromium } from 'playwright-core';

import { serve } from './server.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));

export const SLOW = { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 0.75e6 / 8, cpu: 4 };

// Opens url in a new profile under the slow conditions; resolves to { firstFrameMs, soundsMs, bytes }.
export async function slowStart(executablePath, url, profile, viewport = { width: 844, height: 390 }) {
  const args = ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking'];
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const context = await chromium.launchPersistentContext(profile, {
    executablePath, headless: true, args, viewport, deviceScaleFactor: 2, hasTouch: true, isMobile: true,
  });
  try {
    const page = context.pages()[0] || (await context.newPage());
    const cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.emulateNetworkConditions', {
      offline: false, latency: SLOW.latency, downloadThroughput: SLOW.downloadThroughput, uploadThroughput: SLOW.uploadThroughput,
    });
    await cdp.send('Emulation.setCPUThrottlingRate', { rate: SLOW.cpu });
    await page.goto(url);
    await page.waitForFunction(() => window.woodlandFirstFrameMs > 0, null, { timeout: 120000, polling: 50 });
    // A build that packs its sounds with the first frame never reports them apart.
    await page.waitForFunction(() => window.woodlandSoundsMs > 0, null, { timeout: 20000, polling: 50 }).catch(() => {});
    return await page.evaluate(() => ({ firstFrameMs: window.woodlandFirstFrameMs, soundsMs: window.woodlandSoundsMs ?? NaN }));
  } finally {
    await context.close();
  }
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const args = process.argv.slice(2);
  const runsAt = args.indexOf('--runs');
  const runs = runsAt >= 0 ? Number(args[runsAt + 1]) : 5;
  const given = args.filter((a, i) => a !== '--runs' && args[i - 1] !== '--runs');
  const sites = (given.length ? given : [path.join(here, '../../build-web/site')]).map((s) => path.resolve(s));
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-slow-'));
  const results = new Map(sites.map((s) => [s, { runs: [], bytes: 0 }]));
  try {
    // Several sites take turns, so that whatever else the machine does falls on each alike.
    for (let i = 0; i < runs; ++i) {
      for (const site of sites) {
        const server = await serve(site);
        try {
          const r = await slowStart('/usr/bin/chromium', server.url, path.join(tmp, `p${i}-${results.get(site).runs.length}-${path.basename(site)}`));
          results.get(site).runs.push(r);
          results.get(site).bytes = server.bytes;
          console.log(`${site} run ${i + 1}: first frame ${r.firstFrameMs.toFixed(0)} ms, sounds in ${r.soundsMs.toFixed(0)} ms`);
        } finally {
          await server.close();
        }
      }
    }
  } finally {
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  for (const [site, { runs: rs, bytes }] of results) {
    const first = rs.map((r) => r.firstFrameMs);
    console.log(`${site}: median of ${rs.length}: first frame ${median(first).toFixed(0)} ms ` +
      `(range ${Math.min(...first).toFixed(0)}-${Math.max(...first).toFixed(0)}), ` +
      `sounds ${median(rs.map((r) => r.soundsMs)).toFixed(0)} ms; ${(bytes / 1024).toFixed(0)} KiB sent in all`);
  }
}
