// Splits a folder of WAV files in two for the page: headers only, which go in the first
// download so the toy can start and know every sound's length, and one pack of the whole files,
// fetched after the first frame and written over the headers before any sound is needed.
//   usage: node sound-pack.mjs AUDIO_DIR HEADERS_DIR PACK_FILE
// The pack: "WLSP", the index's length (u32, little-endian), the index as JSON
// ([{"name", "size"}...]), then the files one after another in the index's order.
import fs from 'node:fs';
import path from 'node:path';

// The bytes up to the start of the samples: the RIFF header and every chunk before "data",
// and the data chunk's own header, which holds the samples' length.
export function wavHeader(bytes, file) {
  if (bytes.length < 12 || bytes.toString('latin1', 0, 4) !== 'RIFF' || bytes.toString('latin1', 8, 12) !== 'WAVE') {
    throw new Error(`${file}: not a WAV file`);
  }
  for (let at = 12; at + 8 <= bytes.length;) {
    const size = bytes.readUInt32LE(at + 4);
    if (bytes.toString('latin1', at, at + 4) === 'data') return bytes.subarray(0, at + 8);
    at += 8 + size + (size & 1);
  }
  throw new Error(`${file}: no data chunk`);
}

export function pack(files) {
  const index = Buffer.from(JSON.stringify(files.map((f) => ({ name: f.name, size: f.bytes.length }))));
  const head = Buffer.alloc(8);
  head.write('WLSP', 0, 'latin1');
  head.writeUInt32LE(index.length, 4);
  return Buffer.concat([head, index, ...files.map((f) => f.bytes)]);
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir, headers, out] = process.argv.slice(2);
  if (!out) {
    console.error('usage: node sound-pack.mjs AUDIO_DIR HEADERS_DIR PACK_FILE');
    process.exit(2);
  }
  const files = fs.readdirSync(dir).filter((n) => n.endsWith('.wav')).sort()
    .map((name) => ({ name, bytes: fs.readFileSync(path.join(dir, name)) }));
  fs.mkdirSync(headers, { recursive: true });
  for (const f of files) fs.writeFileSync(path.join(headers, f.name), wavHeader(f.bytes, f.name));
  fs.writeFileSync(out, pack(files));
}
