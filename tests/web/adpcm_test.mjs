// The web build's sound converter (tools/web/adpcm.mjs): what it writes must decode, the way
// SDL decodes it, to the same length and nearly the same sound.
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { describe, it } from 'node:test';
import { fileURLToPath } from 'node:url';

import { adpcmWav, decode, encode, parseWav } from '../../tools/web/adpcm.mjs';

const tool = fileURLToPath(new URL('../../tools/web/adpcm.mjs', import.meta.url));
const RATE = 44100;

// A bell-like tone with a noisy attack, the kind of sound the synthesiser makes.
function sound(frames, channels = 1, seed = 7) {
  const pcm = new Int16Array(frames * channels);
  let r = seed;
  const noise = () => ((r = (r * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff) * 2 - 1;
  for (let i = 0; i < frames; ++i) {
    const t = i / RATE, env = Math.exp(-t * 6);
    const v = env * (0.5 * Math.sin(2 * Math.PI * 660 * t) + 0.2 * Math.sin(2 * Math.PI * 1870 * t)) +
      (t < 0.02 ? 0.3 * noise() : 0);
    pcm[i * channels] = Math.round(v * 20000);
    for (let c = 1; c < channels; ++c) pcm[i * channels + c] = Math.round(v * 10000 * Math.cos(c));
  }
  return pcm;
}

function snrDb(a, b, channels = 1, channel = 0) {
  let s = 0, n = 0;
  for (let i = channel; i < a.length; i += channels) {
    s += a[i] ** 2;
    n += (a[i] - b[i]) ** 2;
  }
  return 10 * Math.log10(s / n);
}

function pcmWav(pcm, channels, bits = 16) {
  const data = Buffer.from(pcm.buffer, pcm.byteOffset, pcm.byteLength);
  const h = Buffer.alloc(44);
  h.write('RIFF', 0, 'ascii');
  h.writeUInt32LE(36 + data.length, 4);
  h.write('WAVEfmt ', 8, 'ascii');
  h.writeUInt32LE(16, 16);
  h.writeUInt16LE(1, 20);
  h.writeUInt16LE(channels, 22);
  h.writeUInt32LE(RATE, 24);
  h.writeUInt32LE(RATE * channels * (bits / 8), 28);
  h.writeUInt16LE(channels * (bits / 8), 32);
  h.writeUInt16LE(bits, 34);
  h.write('data', 36, 'ascii');
  h.writeUInt32LE(data.length, 40);
  return Buffer.concat([h, data]);
}

// SDL's own decoder, built for the host, is the judge of what the toy will hear.
function sdlDecoder(dir) {
  const exe = path.join(dir, 'sdl_wav');
  const flags = spawnSync('pkg-config', ['--cflags', '--libs', 'sdl2'], { encoding: 'utf8' });
  if (flags.status !== 0) return null;
  const cc = spawnSync('cc', [fileURLToPath(new URL('sdl_wav.c', import.meta.url)), '-o', exe,
    ...flags.stdout.trim().split(/\s+/), '-lm'], { encoding: 'utf8' });
  assert.equal(cc.status, 0, cc.stderr);
  return (a, b, ...extra) => execFileSync(exe, [a, b, ...extra], { encoding: 'utf8' }).trim().split(' ').map(Number);
}

describe('IMA ADPCM sounds', () => {
  // Lengths around the block size (1017 frames a block) are where padding goes wrong.
  for (const frames of [1, 1016, 1017, 1018, 44100]) {
    it(`keeps the exact length and the sound of ${frames} frames`, () => {
      const pcm = sound(frames);
      const enc = encode(pcm, 1);
      const out = decode(enc.bytes, 1, enc.frames);
      assert.equal(out.length, frames);
      if (frames > 1000) assert.ok(snrDb(pcm, out) > 20, `SNR ${snrDb(pcm, out).toFixed(1)} dB`);
      assert.equal(out[0], pcm[0], 'the first sample is stored exactly');
    });
  }

  it('keeps stereo channels apart', () => {
    const frames = 3000;
    const pcm = new Int16Array(frames * 2);
    const tone = sound(frames);
    for (let i = 0; i < frames; ++i) pcm[i * 2] = tone[i];  // right stays silent
    const enc = encode(pcm, 2);
    const out = decode(enc.bytes, 2, enc.frames);
    assert.ok(snrDb(pcm, out, 2, 0) > 20, `SNR ${snrDb(pcm, out, 2, 0).toFixed(1)} dB`);
    assert.ok(out.every((v, i) => i % 2 === 0 || Math.abs(v) <= 8), 'silence stays silence');
  });

  it('writes the header that SDL reads: format, block, samples a block, true length', () => {
    const pcm = sound(5000);
    const wav = adpcmWav(encode(pcm, 1), 1, RATE);
    const w = parseWav(wav);
    assert.equal(w.format, 0x11);
    assert.equal(w.bits, 4);
    assert.equal(w.rate, RATE);
    const fmt = wav.indexOf('fmt ');
    assert.equal(wav.readUInt16LE(fmt + 8 + 12), 512, 'block align');
    assert.equal(wav.readUInt16LE(fmt + 8 + 16), 2, 'extra bytes: samples per block');
    assert.equal(wav.readUInt16LE(fmt + 8 + 18), 1017);
    const fact = wav.indexOf('fact');
    assert.equal(wav.readUInt32LE(fact + 8), 5000);
    assert.equal(w.data.length % 512, 0, 'whole blocks only');
    // The toy's loader takes a clip's length as data size over byte rate: near the true length.
    const seconds = w.data.length / wav.readUInt32LE(fmt + 8 + 8);
    assert.ok(Math.abs(seconds - 5000 / RATE) < 0.025, `${seconds} s`);
  });

  it('decodes in SDL to the same length and sound, given the exact-length hint', (t) => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-adpcm-'));
    try {
      const sdl = sdlDecoder(dir);
      if (!sdl) return t.skip('no SDL development files (pkg-config sdl2)');
      for (const [frames, channels] of [[1018, 1], [30000, 1], [7000, 2]]) {
        const pcm = sound(frames, channels);
        const original = path.join(dir, 'pcm.wav'), converted = path.join(dir, 'adpcm.wav');
        fs.writeFileSync(original, pcmWav(pcm, channels));
        fs.writeFileSync(converted, adpcmWav(encode(pcm, channels), channels, RATE));
        const [bytesIn, bytesOut, snr] = sdl(original, converted, 'exact');
        assert.equal(bytesOut, bytesIn, `${frames} frames x ${channels}`);
        assert.ok(snr > 20, `SNR ${snr} dB in SDL`);
        // The tests above judge by decode(): it must hear what SDL hears.
        const ours = snrDb(pcm, decode(encode(pcm, channels).bytes, channels, frames));
        assert.ok(Math.abs(ours - snr) < 0.01, `SDL ${snr} dB, decode() ${ours.toFixed(2)} dB`);
        // Without the hint SDL plays the padding too: the reason the web build sets it.
        const [, padded] = sdl(original, converted);
        assert.ok(padded > bytesIn, `${padded} bytes without the hint`);
      }
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });

  it('converts a folder in place, once, and refuses what it cannot convert', () => {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'woodland-adpcm-'));
    try {
      const pcm = sound(8000);
      fs.writeFileSync(path.join(dir, 'bell.wav'), pcmWav(pcm, 1));
      execFileSync(process.execPath, [tool, dir]);
      const once = fs.readFileSync(path.join(dir, 'bell.wav'));
      assert.equal(parseWav(once).format, 0x11);
      assert.ok(once.length < pcm.byteLength / 3, `${once.length} bytes from ${pcm.byteLength}`);
      execFileSync(process.execPath, [tool, dir]);
      assert.deepEqual(fs.readFileSync(path.join(dir, 'bell.wav')), once, 'a second run leaves it alone');

      fs.writeFileSync(path.join(dir, 'bad.wav'), pcmWav(new Int16Array(100), 1, 8));
      const r = spawnSync(process.execPath, [tool, dir], { encoding: 'utf8' });
      assert.notEqual(r.status, 0);
      assert.match(r.stderr, /bad\.wav: only 16-bit PCM/);
    } finally {
      fs.rmSync(dir, { recursive: true, force: true });
    }
  });
});
