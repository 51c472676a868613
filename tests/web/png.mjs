// Reads the 8-bit, non-interlaced PNG files that Chromium's screenshots are, so a test can look
// at the pixels without a decoder library.
import zlib from 'node:zlib';

export function decodePng(buf) {
  if (buf.length < 8 || buf.readUInt32BE(0) !== 0x89504e47) throw new Error('not a PNG file');
  let width = 0, height = 0, depth = 0, type = 0, interlace = 0;
  const idat = [];
  for (let at = 8; at + 8 <= buf.length;) {
    const len = buf.readUInt32BE(at), id = buf.toString('ascii', at + 4, at + 8);
    const body = buf.subarray(at + 8, at + 8 + len);
    if (id === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      [depth, type, , , interlace] = body.subarray(8, 13);
    } else if (id === 'IDAT') idat.push(body);
    else if (id === 'IEND') break;
    at += 12 + len;
  }
  const channels = { 0: 1, 2: 3, 4: 2, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace) throw new Error(`unsupported PNG (depth ${depth}, type ${type})`);
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const px = Buffer.alloc(height * stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? px[y * stride + x - channels] : 0;
      const b = y > 0 ? px[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? px[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c, pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      px[y * stride + x] = v & 255;
    }
  }
  const at = (x, y) => {
    const i = (y * width + x) * channels;
    return channels >= 3 ? [px[i], px[i + 1], px[i + 2]] : [px[i], px[i], px[i]];
  };
  // 255 where the picture has no alpha channel.
  const alpha = (x, y) => (channels === 4 || channels === 2 ? px[(y * width + x) * channels + channels - 1] : 255);
  return { width, height, at, alpha };
}

// How many pixels of the rectangle (in the picture's pixels) satisfy test([r, g, b]).
export function countPixels(png, x0, y0, x1, y1, test) {
  [x0, y0, x1, y1] = [x0, y0, x1, y1].map(Math.round);
  let n = 0;
  for (let y = Math.max(0, y0); y < Math.min(png.height, y1); ++y) {
    for (let x = Math.max(0, x0); x < Math.min(png.width, x1); ++x) if (test(png.at(x, y))) ++n;
  }
  return n;
}
