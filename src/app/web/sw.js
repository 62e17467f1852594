// The page's service worker: keeps a copy of everything the page needs, so that once it has been
// opened it starts and plays without a network. The network comes first while there is one (a new
// build is picked up at once); the copy answers when there is none. Calls to the leaderboard server
// are never cached.
const CACHE = 'fistlane-page-v1';
const PAGE = ['./', 'index.html', 'fistlane.js', 'fistlane.wasm', 'manifest.webmanifest',
              'icons/icon-192.png', 'icons/icon-512.png'];

self.addEventListener('install', (event) => {
  event.waitUntil(caches.open(CACHE).then((c) => c.addAll(PAGE)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((keys) => Promise.all(keys.filter((k) => k !== CACHE).map((k) => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('fetch', (event) => {
  const url = new URL(event.request.url);
  if (event.request.method !== 'GET' || url.origin !== self.location.origin || url.pathname.includes('/v1/')) return;
  event.respondWith(fetch(event.request).then((response) => {
    if (response.ok) {
      const copy = response.clone();
      caches.open(CACHE).then((c) => c.put(event.request, copy));
    }
    return response;
  }).catch(() => caches.match(event.request, {ignoreSearch: true})
    .then((hit) => hit || caches.match('index.html'))));
});
