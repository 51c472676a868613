// Writes FILE.br, brotli at its best, beside each named file of a folder.
//   usage: node precompress.mjs DIR FILE...
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

const [dir, ...files] = process.argv.slice(2);
if (!dir || files.length === 0) {
  console.error('usage: node precompress.mjs DIR FILE...');
  process.exit(2);
}
for (const name of files) {
  const file = path.join(dir, name);
  const bytes = fs.readFileSync(file);
  const br = zlib.brotliCompressSync(bytes, {
    params: {
      [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY,
      [zlib.constants.BROTLI_PARAM_LGWIN]: 24,
      [zlib.constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
    },
  });
  fs.writeFileSync(file + '.br', br);
}
