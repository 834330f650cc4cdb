// The page's service worker: keeps this build's files in a cache of its own, so that after one visit
// the page plays offline and can be installed; a new build (a new name below) fills a new cache and
// removes the old ones.
'use strict';
const kBuild = '@BUILD@';
const kCache = 'mosswarden-' + kBuild;
const kFiles = [@FILES@];

self.addEventListener('install', function (e) {
  e.waitUntil(caches.open(kCache).then(function (c) {
    return c.addAll(kFiles.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});
self.addEventListener('activate', function (e) {
  e.waitUntil(caches.keys().then(function (names) {
    return Promise.all(names.filter(function (n) { return n.startsWith('mosswarden-') && n !== kCache; })
      .map(function (n) { return caches.delete(n); }));
  }).then(function () { return self.clients.claim(); }));
});
// The page's files from the cache (the page itself whatever its query), the rest from the network.
self.addEventListener('fetch', function (e) {
  if (e.request.method !== 'GET') return;
  const url = new URL(e.request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname)) return;
  let name = url.pathname.slice(scope.pathname.length);
  if (name === '') name = 'index.html';
  if (kFiles.indexOf(name) < 0) return;
  e.respondWith(caches.open(kCache).then(function (c) {
    return c.match(name).then(function (hit) { return hit || fetch(e.request); });
  }));
});
