// The page as a phone app: its manifest and icons, the offline copy its service worker keeps (the
// page starts and plays with the network gone), the screen kept awake while a game is on and a short
// buzz when a life is lost. Served from a real HTTP server on 127.0.0.1 (a secure context), because
// service workers do not go through the test's request routing.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { launch, pageDir, Game, servePage } from './harness.mjs';

let browser, server, base;

before(async () => {
  browser = await launch();
  server = await servePage();
  base = server.base;
});
after(async () => {
  await browser?.close();
  await server?.close();
});

async function phone() {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 }, hasTouch: true, isMobile: true });
  // What the page asks of the phone, kept where the test can read it.
  await context.addInitScript(() => {
    window.asked = { locks: 0, released: 0, buzzes: [] };
    Object.defineProperty(navigator, 'wakeLock', { configurable: true, value: {
      request: async () => {
        window.asked.locks++;
        const l = new EventTarget();
        l.release = async () => { window.asked.released++; l.dispatchEvent(new Event('release')); };
        return l;
      } } });
    navigator.vibrate = (ms) => { window.asked.buzzes.push(ms); return true; };
  });
  const game = new Game(await context.newPage());
  return { context, game };
}

async function open(game, query) {
  await game.page.goto(`${base}/${query}`);
  await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
}

test('the manifest makes a portrait, full-screen app with icons of the sizes it names', async () => {
  const manifest = JSON.parse(readFileSync(path.join(pageDir, 'manifest.webmanifest'), 'utf8'));
  assert.equal(manifest.display, 'fullscreen');
  assert.equal(manifest.orientation, 'portrait');
  assert.equal(manifest.start_url, './');
  assert.ok(manifest.icons.length >= 2);
  for (const icon of manifest.icons) {
    const png = readFileSync(path.join(pageDir, icon.src));
    assert.equal(png.subarray(1, 4).toString(), 'PNG', icon.src);
    const [w, h] = icon.sizes.split('x').map(Number);
    assert.deepEqual([png.readUInt32BE(16), png.readUInt32BE(20)], [w, h], icon.src);
  }
  assert.ok(manifest.icons.some((i) => i.sizes === '512x512') && manifest.icons.some((i) => i.sizes === '192x192'));
  const html = readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  assert.match(html, /<link rel="manifest" href="manifest.webmanifest">/);
});

test('once opened, the page starts and plays with the network gone', async () => {
  const { context, game } = await phone();
  try {
    await open(game, '?fixed&seed=7&setting=GetTutorial=1');
    await game.page.evaluate(() => navigator.serviceWorker.ready);
    // The worker has claimed the page and holds its files.
    await game.page.waitForFunction(() => navigator.serviceWorker.controller !== null, null, { timeout: 30000 });
    await context.setOffline(true);
    const again = new Game(await context.newPage());
    await open(again, '?fixed&seed=7&setting=GetTutorial=1');
    await again.until((s) => s.scene === 'Menu', 'the menu, offline');
    const before = await again.frame();
    await again.waitFrames(30);
    assert.ok((await again.frame()) >= before + 30);
    assert.ok(!again.log.some((l) => l.startsWith('pageerror')), again.log.join('\n'));
  } finally {
    await context.close();
  }
});

test('the screen stays awake during play and a lost life buzzes once', async () => {
  const { context, game } = await phone();
  try {
    await open(game, '?fixed&seed=7&autoplay&scene=Game&setting=GetTutorial=1');
    await game.until((s) => s.scene === 'Game' && s.StopMoving === false, 'the game to start');
    await game.page.waitForFunction(() => window.asked.locks === 1, null, { timeout: 30000 });
    assert.deepEqual(await game.page.evaluate(() => window.asked.buzzes), []);
    await game.until((s) => s.lifescount < 4, 'a life lost');
    await game.waitFrames(2);
    const asked = await game.page.evaluate(() => window.asked);
    assert.equal(asked.buzzes.length, 1);
    assert.equal(asked.buzzes[0], 60);
    assert.equal(asked.locks, 1);  // still the one lock
  } finally {
    await context.close();
  }
});
