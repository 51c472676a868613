// Keeps the toy playable offline: every file of the page is cached when the worker installs and
// served from that cache first. build.sh fills in the file list and a version made from the
// files' contents, so each new build gets a cache of its own and the old one is dropped.
'use strict';
const VERSION = '@WOODLAND_VERSION@';
const FILES = @WOODLAND_FILES@;
const CACHE = 'woodland-' + VERSION;

self.addEventListener('install', (event) => {
  // Asked of the server afresh ('no-cache'): a stale copy from the browser's HTTP cache would
  // otherwise be kept under the new version. The server answers a file the page has just loaded
  // with a bodiless "unchanged", so nothing downloads twice. The page itself is asked for once,
  // as './' (what was navigated to), and kept under its file name too.
  const page = 'index.html';
  const requests = FILES.filter((f) => f !== page).map((f) => new Request(f, { cache: 'no-cache' }));
  event.waitUntil(caches.open(CACHE)
    .then((cache) => cache.addAll(requests)
      .then(() => (FILES.includes(page) ? cache.match('./').then((r) => r && cache.put(page, r)) : undefined)))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(
    caches.keys()
      .then((keys) => Promise.all(keys.filter((k) => k.startsWith('woodland-') && k !== CACHE).map((k) => caches.delete(k))))
      .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(request, { ignoreSearch: true }).then((hit) => hit || fetch(request).then((response) => {
      if (response.ok) cache.put(request, response.clone());
      return response;
    }))));
});
