// Re-encodes the 16-bit PCM WAV files of a folder, in place, as 4-bit IMA ADPCM WAV files: a
// quarter of the bytes for the page to download, decoded back to PCM by SDL's own WAV loader
// when a sound is first played. The last block is padded with silence and the true length goes
// in the fact chunk, which the web build tells SDL to honour, so loops stay seamless.
//   usage: node adpcm.mjs FOLDER [--check]   (--check also prints each file's signal-to-noise)
import fs from 'node:fs';
import path from 'node:path';

const STEPS = [
  7, 8, 9, 10, 11, 12, 13, 14, 16, 17, 19, 21, 23, 25, 28, 31, 34, 37, 41, 45, 50, 55, 60, 66, 73, 80, 88, 97, 107,
  118, 130, 143, 157, 173, 190, 209, 230, 253, 279, 307, 337, 371, 408, 449, 494, 544, 598, 658, 724, 796, 876, 963,
  1060, 1166, 1282, 1411, 1552, 1707, 1878, 2066, 2272, 2499, 2749, 3024, 3327, 3660, 4026, 4428, 4871, 5358, 5894,
  6484, 7132, 7845, 8630, 9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794,
  32767,
];
const INDEX_SHIFT = [-1, -1, -1, -1, 2, 4, 6, 8];
export const BLOCK_BYTES = 512;  // per channel; SDL needs a multiple of 4

const clampIndex = (i) => Math.min(88, Math.max(0, i));
const clampSample = (s) => Math.min(32767, Math.max(-32768, s));

// The decoder's arithmetic exactly (shifts, not a multiply), so encoder and decoder agree.
function decodeNibble(state, nibble) {
  const step = STEPS[state.index];
  let delta = step >> 3;
  if (nibble & 4) delta += step;
  if (nibble & 2) delta += step >> 1;
  if (nibble & 1) delta += step >> 2;
  if (nibble & 8) delta = -delta;
  state.sample = clampSample(state.sample + delta);
  state.index = clampIndex(state.index + INDEX_SHIFT[nibble & 7]);
  return state.sample;
}

// The nibble a plain encoder picks: the quantised difference to the decoder's last sample.
function nearestNibble(sample, index, target) {
  const step = STEPS[index];
  let diff = target - sample;
  let nibble = 0;
  if (diff < 0) {
    nibble = 8;
    diff = -diff;
  }
  if (diff >= step) { nibble |= 4; diff -= step; }
  if (diff >= step >> 1) { nibble |= 2; diff -= step >> 1; }
  if (diff >= step >> 2) nibble |= 1;
  return nibble;
}

// Picking each nibble alone lets the step size lag behind noisy sounds (rain loses 10 dB that
// way); a short look ahead over the nibbles next to the plain choice finds steps that keep up.
const LOOK_AHEAD = 4;
function pathCost(state, run, at, depth, bound) {
  if (depth === 0 || at >= run.length) return 0;
  const target = run[at];
  const plain = nearestNibble(state.sample, state.index, target);
  let best = Infinity;
  for (let m = Math.max(0, (plain & 7) - 1); m <= Math.min(7, (plain & 7) + 1); ++m) {
    const next = { sample: state.sample, index: state.index };
    const err = target - decodeNibble(next, (plain & 8) | m);
    let cost = err * err;
    if (cost >= best || cost >= bound) continue;
    cost += pathCost(next, run, at + 1, depth - 1, Math.min(best, bound) - cost);
    if (cost < best) best = cost;
  }
  return best;
}

// The step size to start with: a sound that begins loud would otherwise spend its attack (its
// most telling part) with the step still growing from the smallest. Judged on the first samples.
function startIndex(pcm, channels, ch, frames) {
  const n = Math.min(frames, 64);
  let best = Infinity, chosen = 0;
  for (let index = 0; index <= 88; ++index) {
    const state = { sample: pcm[ch], index };
    let cost = 0;
    for (let f = 1; f < n && cost < best; ++f) {
      const target = pcm[f * channels + ch];
      cost += (target - decodeNibble(state, nearestNibble(state.sample, state.index, target))) ** 2;
    }
    if (cost < best) {
      best = cost;
      chosen = index;
    }
  }
  return chosen;
}

// The nibbles for run (one channel's samples after a block header), from the decoder state.
function encodeRun(state, run) {
  const nibbles = new Uint8Array(run.length);
  for (let at = 0; at < run.length; ++at) {
    let best = Infinity, chosen = 0;
    for (let nibble = 0; nibble < 16; ++nibble) {
      const next = { sample: state.sample, index: state.index };
      const err = run[at] - decodeNibble(next, nibble);
      let cost = err * err;
      if (cost >= best) continue;
      cost += pathCost(next, run, at + 1, LOOK_AHEAD - 1, best - cost);
      if (cost < best) {
        best = cost;
        chosen = nibble;
      }
    }
    decodeNibble(state, chosen);
    nibbles[at] = chosen;
  }
  return nibbles;
}

export function parseWav(buf) {
  if (buf.toString('ascii', 0, 4) !== 'RIFF' || buf.toString('ascii', 8, 12) !== 'WAVE') throw new Error('not a WAV file');
  let fmt = null, data = null;
  for (let at = 12; at + 8 <= buf.length;) {
    const id = buf.toString('ascii', at, at + 4), size = buf.readUInt32LE(at + 4);
    if (id === 'fmt ') fmt = buf.subarray(at + 8, at + 8 + size);
    if (id === 'data') data = buf.subarray(at + 8, Math.min(buf.length, at + 8 + size));
    at += 8 + size + (size & 1);
  }
  if (!fmt || !data) throw new Error('no fmt or data chunk');
  return {
    format: fmt.readUInt16LE(0), channels: fmt.readUInt16LE(2), rate: fmt.readUInt32LE(4),
    bits: fmt.readUInt16LE(14), data,
  };
}

export function encode(pcm, channels) {
  const frames = pcm.length / channels;
  const perBlock = (BLOCK_BYTES - 4) * 2 + 1;  // the header's sample, then two a byte
  const blocks = Math.max(1, Math.ceil(frames / perBlock));
  const out = Buffer.alloc(blocks * BLOCK_BYTES * channels);
  const at = (frame, ch) => (frame < frames ? pcm[frame * channels + ch] : 0);
  const states = Array.from({ length: channels }, (_, ch) => ({ sample: 0, index: startIndex(pcm, channels, ch, frames) }));
  for (let b = 0; b < blocks; ++b) {
    const first = b * perBlock, base = b * BLOCK_BYTES * channels;
    for (let ch = 0; ch < channels; ++ch) {
      const s = states[ch];
      s.sample = at(first, ch);
      out.writeInt16LE(s.sample, base + ch * 4);
      out[base + ch * 4 + 2] = s.index;
      out[base + ch * 4 + 3] = 0;
    }
    // After the headers, channels take turns in 4-byte runs of eight samples.
    const runs = states.map((s, ch) => {
      const run = new Int32Array(perBlock - 1);
      for (let k = 0; k < run.length; ++k) run[k] = at(first + 1 + k, ch);
      return encodeRun(s, run);
    });
    let pos = base + channels * 4;
    for (let k = 0; k < perBlock - 1; k += 8) {
      for (let ch = 0; ch < channels; ++ch) {
        for (let j = 0; j < 8; j += 2) out[pos++] = runs[ch][k + j] | (runs[ch][k + j + 1] << 4);
      }
    }
  }
  return { bytes: out, perBlock, frames };
}

// Back to PCM the way SDL reads it, to measure what the encoding costs.
export function decode(bytes, channels, frames) {
  const perBlock = (BLOCK_BYTES - 4) * 2 + 1;
  const pcm = new Int16Array(frames * channels);
  const blocks = bytes.length / (BLOCK_BYTES * channels);
  for (let b = 0; b < blocks; ++b) {
    const base = b * BLOCK_BYTES * channels, first = b * perBlock;
    const states = [];
    for (let ch = 0; ch < channels; ++ch) {
      states.push({ sample: bytes.readInt16LE(base + ch * 4), index: clampIndex(bytes[base + ch * 4 + 2]) });
      if (first < frames) pcm[first * channels + ch] = states[ch].sample;
    }
    let pos = base + channels * 4;
    for (let f = first + 1; f < first + perBlock; f += 8) {
      for (let ch = 0; ch < channels; ++ch) {
        for (let k = 0; k < 8; k += 2) {
          const byte = bytes[pos++];
          const a = decodeNibble(states[ch], byte & 15), c = decodeNibble(states[ch], byte >> 4);
          if (f + k < frames) pcm[(f + k) * channels + ch] = a;
          if (f + k + 1 < frames) pcm[(f + k + 1) * channels + ch] = c;
        }
      }
    }
  }
  return pcm;
}

export function adpcmWav({ bytes, perBlock, frames }, channels, rate) {
  const blockAlign = BLOCK_BYTES * channels;
  const fmt = Buffer.alloc(20);
  fmt.writeUInt16LE(0x11, 0);  // IMA ADPCM
  fmt.writeUInt16LE(channels, 2);
  fmt.writeUInt32LE(rate, 4);
  fmt.writeUInt32LE(Math.round((rate * blockAlign) / perBlock), 8);
  fmt.writeUInt16LE(blockAlign, 12);
  fmt.writeUInt16LE(4, 14);
  fmt.writeUInt16LE(2, 16);
  fmt.writeUInt16LE(perBlock, 18);
  const fact = Buffer.alloc(4);
  fact.writeUInt32LE(frames, 0);
  const chunk = (id, body) => {
    const head = Buffer.alloc(8);
    head.write(id, 0, 'ascii');
    head.writeUInt32LE(body.length, 4);
    return Buffer.concat([head, body, Buffer.alloc(body.length & 1)]);
  };
  const body = Buffer.concat([Buffer.from('WAVE', 'ascii'), chunk('fmt ', fmt), chunk('fact', fact), chunk('data', bytes)]);
  const riff = Buffer.alloc(8);
  riff.write('RIFF', 0, 'ascii');
  riff.writeUInt32LE(body.length, 4);
  return Buffer.concat([riff, body]);
}

function snrDb(a, b) {
  let signal = 0, noise = 0;
  for (let i = 0; i < a.length; ++i) {
    signal += a[i] * a[i];
    noise += (a[i] - b[i]) ** 2;
  }
  return noise === 0 ? Infinity : 10 * Math.log10(signal / noise);
}

function main(argv) {
  const dir = argv[0];
  const check = argv.includes('--check');
  if (!dir) {
    console.error('usage: node adpcm.mjs FOLDER [--check]');
    return 2;
  }
  const files = fs.readdirSync(dir).filter((f) => f.endsWith('.wav')).sort();
  if (files.length === 0) {
    console.error(`adpcm: no .wav files in ${dir}`);
    return 2;
  }
  let before = 0, after = 0, worst = Infinity;
  for (const name of files) {
    const file = path.join(dir, name);
    const buf = fs.readFileSync(file);
    let wav;
    try {
      wav = parseWav(buf);
    } catch (e) {
      console.error(`adpcm: ${file}: ${e.message}`);
      return 1;
    }
    if (wav.format === 0x11) continue;  // done already
    if (wav.format !== 1 || wav.bits !== 16) {
      console.error(`adpcm: ${file}: only 16-bit PCM can be converted (format ${wav.format}, ${wav.bits} bits)`);
      return 1;
    }
    const pcm = new Int16Array(wav.data.buffer.slice(wav.data.byteOffset, wav.data.byteOffset + (wav.data.length & ~1)));
    const enc = encode(pcm, wav.channels);
    const out = adpcmWav(enc, wav.channels, wav.rate);
    if (check) {
      const snr = snrDb(pcm, decode(enc.bytes, wav.channels, enc.frames));
      worst = Math.min(worst, snr);
      console.log(`${name}: ${buf.length} -> ${out.length} bytes, ${snr.toFixed(1)} dB SNR`);
    }
    fs.writeFileSync(file, out);
    before += buf.length;
    after += out.length;
  }
  if (check) console.log(`all: ${before} -> ${after} bytes, worst ${worst.toFixed(1)} dB SNR`);
  return 0;
}

if (import.meta.url === `file://${process.argv[1]}`) process.exitCode = main(process.argv.slice(2));
