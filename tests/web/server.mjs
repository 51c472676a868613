// A small static file server for the built site, on the loopback address only, answering as a
// real host would: gzip for the browser that asks for it, and a validator (ETag) with
// `Cache-Control: no-cache`, so a file asked for again comes back as a bodiless 304 when
// unchanged. Every use of the HTTP cache must check with the server first, so nothing the
// browser shows after the server stops can come from it: only the service worker can serve it then.
//   node server.mjs SITE_DIR [PORT]     (PORT 0 or none: any free port; prints the address)
import fs from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import zlib from 'node:zlib';

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.mjs': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.json': 'application/json',
  '.webmanifest': 'application/manifest+json',
  '.svg': 'image/svg+xml',
  '.png': 'image/png',
};

// Worth compressing: everything but the pictures, which are compressed already.
const COMPRESSIBLE = new Set(['.html', '.js', '.mjs', '.wasm', '.data', '.pack', '.json', '.webmanifest', '.svg']);

// Starts serving root; resolves to { url, close(), requests, bytes } once listening. requests
// counts the files sent in full by path, notModified the 304 answers, bytes the body bytes sent,
// so a test can tell what went over the network.
export function serve(root, port = 0) {
  const base = fs.realpathSync(root);
  const requests = new Map();
  const notModified = new Map();
  const sent = { bytes: 0 };
  const gzipped = new Map();  // file -> { etag, body }
  const server = http.createServer((req, res) => {
    let pathname;
    try {
      pathname = decodeURIComponent(new URL(req.url, 'http://localhost').pathname);
    } catch {
      res.writeHead(400).end();
      return;
    }
    if (pathname.endsWith('/')) pathname += 'index.html';
    const file = path.join(base, pathname);
    if (!file.startsWith(base + path.sep) || (req.method !== 'GET' && req.method !== 'HEAD')) {
      res.writeHead(404).end();
      return;
    }
    fs.stat(file, (err, st) => {
      if (err || !st.isFile()) {
        res.writeHead(404, { 'Content-Type': 'text/plain' }).end('not found\n');
        return;
      }
      const etag = `"${st.size.toString(16)}-${Math.floor(st.mtimeMs).toString(16)}"`;
      const accepts = (req.headers['accept-encoding'] || '').split(',').map((e) => e.trim().split(';')[0]);
      // A brotli copy made by the build is sent to a browser that takes it, if it is not older
      // than the file (a file changed since has none); otherwise gzip, made here.
      let brotli = null;
      if (accepts.includes('br')) {
        try {
          const bst = fs.statSync(file + '.br');
          if (bst.mtimeMs >= st.mtimeMs) brotli = file + '.br';
        } catch {
          // no brotli copy
        }
      }
      const gzip = !brotli && COMPRESSIBLE.has(path.extname(file)) && accepts.includes('gzip');
      const tag = brotli ? `${etag.slice(0, -1)}-br"` : gzip ? `${etag.slice(0, -1)}-gz"` : etag;
      const headers = {
        'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream',
        'Cache-Control': 'no-cache',
        ETag: tag,
        Vary: 'Accept-Encoding',
      };
      const known = (req.headers['if-none-match'] || '').split(',').map((t) => t.trim().replace(/^W\//, ''));
      if (known.includes(tag)) {
        notModified.set(pathname, (notModified.get(pathname) || 0) + 1);
        res.writeHead(304, headers).end();
        return;
      }
      let body;
      try {
        body = fs.readFileSync(brotli || file);
        if (brotli) headers['Content-Encoding'] = 'br';
        if (gzip) {
          const cached = gzipped.get(file);
          if (cached && cached.etag === etag) body = cached.body;
          else {
            const raw = body;
            body = zlib.gzipSync(raw, { level: 9 });
            gzipped.set(file, { etag, body });
          }
          headers['Content-Encoding'] = 'gzip';
        }
      } catch {
        res.writeHead(500).end();
        return;
      }
      headers['Content-Length'] = body.length;
      requests.set(pathname, (requests.get(pathname) || 0) + 1);
      res.writeHead(200, headers);
      if (req.method === 'HEAD') {
        res.end();
        return;
      }
      sent.bytes += body.length;
      res.end(body);
    });
  });
  const sockets = new Set();
  server.on('connection', (s) => {
    sockets.add(s);
    s.on('close', () => sockets.delete(s));
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, '127.0.0.1', () => {
      const { port: bound } = server.address();
      resolve({
        url: `http://127.0.0.1:${bound}/`,
        port: bound,
        requests,
        notModified,
        get bytes() { return sent.bytes; },
        // Stops listening and drops open keep-alive connections, so the server is really gone.
        close: () => new Promise((done) => {
          server.close(() => done());
          for (const s of sockets) s.destroy();
        }),
      });
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [root, port] = process.argv.slice(2);
  if (!root) {
    console.error('usage: node server.mjs SITE_DIR [PORT]');
    process.exit(2);
  }
  serve(root, Number(port || 0)).then((s) => console.log(`serving ${root} at ${s.url}`));
}
