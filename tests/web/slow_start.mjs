// Measures the first frame on a slow mobile network in headless Chromium: 1.6 Mbit/s down,
// 750 kbit/s up, 150 ms latency, the CPU slowed four times; a fresh profile each run, the site
// served as a host would (server.mjs: the build's brotli copies where the browser takes them,
// gzip otherwise). Prints the times of the first frame and of the sounds' arrival (medians).
//   node slow_start.mjs [SITE_DIR] [RUNS]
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
  const site = path.resolve(process.argv[2] || path.join(here, '../../build-web/site'));
  const runs = Number(process.argv[3] || 5);
  const server = await serve(site);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-slow-'));
  const results = [];
  try {
    for (let i = 0; i < runs; ++i) {
      const r = await slowStart('/usr/bin/chromium', server.url, path.join(tmp, `p${i}`));
      results.push(r);
      console.log(`run ${i + 1}: first frame ${r.firstFrameMs.toFixed(0)} ms, sounds in ${r.soundsMs.toFixed(0)} ms`);
    }
  } finally {
    await server.close();
    fs.rmSync(tmp, { recursive: true, force: true });
  }
  const median = (xs) => xs.slice().sort((a, b) => a - b)[xs.length >> 1];
  console.log(`median of ${runs}: first frame ${median(results.map((r) => r.firstFrameMs)).toFixed(0)} ms, ` +
    `sounds ${median(results.map((r) => r.soundsMs)).toFixed(0)} ms; ${(server.bytes / 1024).toFixed(0)} KiB sent in all`);
}
