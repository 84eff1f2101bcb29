// The service worker: after the first visit the game plays with no network. Every file of one
// build is cached under that build's version (written in by web/page.py when the page is built);
// a new build served is a new worker, which caches the new files and drops the old ones, so the
// next start plays the new build.
var VERSION = '@VERSION@';
var FILES = @FILES@;
var CACHE = 'tuftwick-' + VERSION;

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(CACHE).then(function (cache) {
    return cache.addAll(FILES.map(function (f) { return new Request(f, { cache: 'reload' }); }));
  }).then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(caches.keys().then(function (keys) {
    return Promise.all(keys.filter(function (k) { return k.indexOf('tuftwick-') === 0 && k !== CACHE; })
                           .map(function (k) { return caches.delete(k); }));
  }).then(function () { return self.clients.claim(); }));
});

// The page's own files from the cache (the query string is the game's command line, not another
// file); anything else (a promotion feed) from the network as usual.
self.addEventListener('fetch', function (event) {
  if (event.request.method !== 'GET') return;
  var url = new URL(event.request.url);
  if (url.origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE).then(function (cache) {
    return cache.match(event.request, { ignoreSearch: true }).then(function (hit) {
      return hit || fetch(event.request);
    });
  }));
});
