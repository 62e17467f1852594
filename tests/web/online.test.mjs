// The page against a real leaderboard server (fistlane-server, started here): a bot's game in the
// browser reaches the shared board verified, beside a desktop game; a game that ends while the server
// is away waits in the page's saved data (a reload included) and arrives once the server is back, once.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { createServer as createTcpServer } from 'node:net';
import { spawn, execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { launch, Game, servePage } from './harness.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const nativeBuild = path.resolve(process.env.FISTLANE_BUILD || path.join(here, '../../build'));
const serverBin = path.join(nativeBuild, 'src/server/fistlane-server');
const gameBin = path.join(nativeBuild, 'fistlane');

let browser, pageServer, base, scratch;

before(async () => {
  for (const f of [serverBin, gameBin]) if (!existsSync(f)) throw new Error(`${f} is missing (build the default preset first)`);
  scratch = mkdtempSync(path.join(os.tmpdir(), 'fistlane-online-'));
  browser = await launch();
  // The page from a real origin on this machine (the server is told to let exactly it call).
  pageServer = await servePage();
  base = pageServer.base;
});
after(async () => {
  await browser?.close();
  await pageServer?.close();
  if (scratch) rmSync(scratch, { recursive: true, force: true });
});

// fistlane-server on `port` (0: any), its database in `dir`; resolves once it listens.
function startServer(dir, port = 0, origins = [base]) {
  const child = spawn(serverBin, ['--host', '127.0.0.1', '--port', String(port), '--data-dir', dir, ...origins.flatMap((o) => ['--origin', o]), '--workers', '2'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let output = '';
  return new Promise((ok, fail) => {
    const seen = (d) => {
      output += d;
      const m = output.match(/listening on http:\/\/127\.0\.0\.1:(\d+)\//);
      if (m) ok({ child, port: Number(m[1]), url: `http://127.0.0.1:${m[1]}`, output: () => output });
    };
    child.stdout.on('data', seen);
    child.stderr.on('data', (d) => { output += d; });
    child.on('exit', (code) => fail(new Error(`fistlane-server stopped (${code}):\n${output}`)));
    child.on('error', fail);  // it could not be started at all
  });
}
function stopServer(s) {
  if (s.child.exitCode !== null || s.child.signalCode !== null) return Promise.resolve();
  return new Promise((ok) => {
    s.child.removeAllListeners('exit');
    s.child.on('exit', ok);
    s.child.kill('SIGTERM');
  });
}
async function board(url) {
  const r = await fetch(`${url}/v1/board?period=all&limit=10`);
  assert.equal(r.status, 200);
  return (await r.json()).entries;
}

// `watch(page)` runs before the page opens (to listen to its requests, say).
async function openPage(query, watch = () => {}) {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 }, hasTouch: true, isMobile: true });
  const game = new Game(await context.newPage());
  watch(game.page);
  await game.page.goto(`${base}/${query}`);
  await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
  return { context, game };
}
const sentLines = (game) => game.log.filter((l) => l.includes('online: game sent, verified score'));
const outbox = (game) => game.page.evaluate(() => {
  try {
    return Module.FS.readdir('/fistlane/outbox').filter((n) => n.endsWith('.fljournal'));
  } catch {
    return [];
  }
});
async function waitFor(what, game, check, timeout = 120000) {
  const end = Date.now() + timeout;
  for (;;) {
    if (await check()) return;
    if (Date.now() > end) throw new Error(`waiting for ${what}\nlog:\n${game.log.slice(-25).join('\n')}`);
    await new Promise((r) => setTimeout(r, 250));
  }
}
// Everything the page's origin keeps in IndexedDB: the bytes of every record (strings, byte arrays
// and the fields of objects, as Latin-1 text) and each CryptoKey found, as the structured clone gives it back.
const storedData = (game) => game.page.evaluate(async () => {
  const ask = (r) => new Promise((ok, fail) => { r.onsuccess = () => ok(r.result); r.onerror = () => fail(r.error); });
  const latin1 = new TextDecoder('latin1');
  let text = '';
  const keys = [];
  const walk = (v, where) => {
    if (typeof CryptoKey !== 'undefined' && v instanceof CryptoKey) keys.push({ where, type: v.type, extractable: v.extractable, algorithm: v.algorithm.name, usages: [...v.usages].sort() });
    else if (v instanceof ArrayBuffer) text += latin1.decode(new Uint8Array(v)) + '\n';
    else if (ArrayBuffer.isView(v)) text += latin1.decode(new Uint8Array(v.buffer, v.byteOffset, v.byteLength)) + '\n';
    else if (v instanceof Date) text += v.toISOString() + '\n';
    else if (v && typeof v === 'object') for (const [k, x] of Object.entries(v)) { text += `${k}\n`; walk(x, `${where}.${k}`); }
    else text += `${v}\n`;
  };
  const databases = (await indexedDB.databases()).map((d) => d.name).sort();
  for (const name of databases) {
    const db = await ask(indexedDB.open(name));
    for (const store of db.objectStoreNames) {
      const t = db.transaction(store, 'readonly');
      const [ids, values] = await Promise.all([ask(t.objectStore(store).getAllKeys()), ask(t.objectStore(store).getAll())]);
      ids.forEach((id, i) => { text += `${id}\n`; walk(values[i], `${name}/${store}/${id}`); });
    }
    db.close();
  }
  return { databases, text, keys };
});
// A token as it would lie in the clear: its hex text, or the 32 bytes it spells.
const inTheClear = (text, token) => text.includes(token) || text.includes(Buffer.from(token, 'hex').toString('latin1'));
const registrations = (page, made) => page.on('response', async (r) => {
  if (r.request().method() === 'POST' && new URL(r.url()).pathname === '/v1/players') made.push(await r.json());
});

// The weak bot plays from the menu; fixed steps of 1/25 s keep its games short in frames.
const botQuery = (url) => `?fixed=0.04&seed=11&autoplay=0.3&setting=GetTutorial=1&services=${encodeURIComponent(url)}`;

test('a desktop game and a browser game, each verified, share one board', async () => {
  const server = await startServer(path.join(scratch, 'shared'));
  const { context, game } = await openPage(botQuery(server.url));
  try {
    // The desktop's bot first, against the same server.
    execFileSync(gameBin, ['--headless', '--no-draw', '--autoplay-skill', '0.3', '--signed-in', '--scene', 'Game',
                           '--setting', 'GetTutorial=1', '--frames', '1400', '--seed', '3',
                           '--data-dir', path.join(scratch, 'desktop'), '--services', server.url], { stdio: 'pipe' });
    await waitFor('the browser game to be sent', game, async () => sentLines(game).length > 0);
    const score = Number(sentLines(game)[0].match(/verified score (\d+)/)[1]);
    const rows = await board(server.url);
    assert.equal(rows.length, 2, JSON.stringify(rows));
    assert.ok(rows.some((r) => r.score >= score), `the browser's ${score} on ${JSON.stringify(rows)}`);
    const web = JSON.parse(await game.page.evaluate(() => Module.FS.readFile('/fistlane/online.json', { encoding: 'utf8' })));
    assert.ok(rows.some((r) => r.player === web.id), 'the browser player is on the board');
    assert.equal(new Set(rows.map((r) => r.player)).size, 2, 'two players: the desktop and the browser');
  } finally {
    await context.close();
    await stopServer(server);
  }
});

test('a game that ends while the server is away is kept through a reload and arrives once it is back', async () => {
  const dir = path.join(scratch, 'away');
  let server = await startServer(dir);
  const port = server.port;
  const { context, game } = await openPage(botQuery(server.url));
  try {
    await game.until((s) => s.scene === 'Game', 'the bot to start a game');
    await waitFor('the player to be made', game, async () => game.log.some((l) => l.includes('online: playing as player')));
    await stopServer(server);  // mid-game
    await waitFor('a game in the outbox', game, async () => (await outbox(game)).length > 0, 180000);
    assert.equal(sentLines(game).length, 0);
    await game.saved();  // the outbox has reached IndexedDB: a reload before that may find it gone
    // The leaderboard says it holds local scores only while the server is away.
    await game.page.goto(`${base}/?fixed&seed=11&setting=GetTutorial=1&services=${encodeURIComponent(server.url)}`);
    await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
    const queued = await outbox(game);
    assert.ok(queued.length > 0, 'the outbox survived the reload');
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await game.waitFrames(5);
    await game.tap('Reitings');
    await game.waitFrames(3);
    assert.ok(await game.where('LocalOnly'), 'the leaderboard says "Local scores only"');
    assert.equal(sentLines(game).length, 0);

    server = await startServer(dir, port);
    await waitFor('the queued games to be sent', game, async () => (await outbox(game)).length === 0, 60000);
    await waitFor('the log of every game sent', game, async () => sentLines(game).length >= queued.length, 10000);
    assert.equal(sentLines(game).length, queued.length, 'each queued game is sent once');
    const rows = await board(server.url);
    assert.equal(rows.length, 1, JSON.stringify(rows));
    const best = Math.max(...sentLines(game).map((l) => Number(l.match(/verified score (\d+)/)[1])));
    assert.equal(rows[0].score, best);
    // Nothing is sent again after another reload.
    await game.page.reload();
    await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
    await game.waitFrames(120);
    assert.equal(sentLines(game).filter((l) => l).length, queued.length);
  } finally {
    await context.close();
    await stopServer(server);
  }
});

test('a server that takes the connection and never answers holds up no frame', async () => {
  const held = [];
  const silent = createTcpServer((socket) => held.push(socket));  // reads nothing, answers nothing
  await new Promise((ok) => silent.listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${silent.address().port}`;
  const { context, game } = await openPage(`?fixed&seed=11&setting=GetTutorial=1&services=${encodeURIComponent(url)}`);
  try {
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await waitFor('the page to call the server', game, async () => held.length > 0, 30000);
    // The menu runs on while the request waits: frames go by and the request is still open after
    // them. A call that blocked would hold every frame until its ten-second timeout closed it.
    let closed = false;
    held[0].on('close', () => { closed = true; });
    await game.waitFrames(30);
    assert.equal(closed, false, 'the request is still waiting');
    assert.equal(sentLines(game).length, 0);
    await game.tap('Reitings');
    await game.waitFrames(3);
    assert.ok(await game.where('LocalOnly'), 'the leaderboard says "Local scores only"');
  } finally {
    await context.close();
    for (const s of held) s.destroy();
    await new Promise((ok) => silent.close(ok));
  }
});

test("the player's token is stored only sealed, by a key no script can read, and the same player plays on after a reload", async () => {
  const server = await startServer(path.join(scratch, 'sealed'));
  const made = [];
  const { context, game } = await openPage(botQuery(server.url), (page) => registrations(page, made));
  try {
    await waitFor('the player to be made', game, async () => made.length === 1 && game.log.some((l) => l.includes('online: playing as player')));
    const { id, token } = made[0];
    assert.match(token, /^[0-9a-f]{64}$/);
    await waitFor('the sealed player in IndexedDB', game, async () => (await storedData(game)).text.includes('"token":"webcrypto:'));
    const stored = await storedData(game);
    assert.ok(!inTheClear(stored.text, token), 'no record holds the token in the clear');
    assert.ok(stored.text.includes(id), 'the player id is kept as it is');
    assert.deepEqual(stored.keys, [{ where: 'fistlane-keys/keys/token', type: 'secret', extractable: false, algorithm: 'AES-GCM', usages: ['decrypt', 'encrypt'] }]);
    const exported = await game.page.evaluate(async () => {
      const db = await new Promise((ok) => { const r = indexedDB.open('fistlane-keys'); r.onsuccess = () => ok(r.result); });
      const key = await new Promise((ok) => { const r = db.transaction('keys').objectStore('keys').get('token'); r.onsuccess = () => ok(r.result); });
      return crypto.subtle.exportKey('raw', key).then(() => 'exported', (e) => e.name);
    });
    assert.equal(exported, 'InvalidAccessError', 'the key does not leave WebCrypto');

    // After a reload the stored player is opened and plays: no second player is made.
    const before = sentLines(game).length;
    await game.reload();
    await waitFor('a game sent after the reload', game, async () => sentLines(game).length > before, 180000);
    assert.equal(made.length, 1, 'one player over both visits');
    const rows = await board(server.url);
    assert.ok(rows.length >= 1 && rows.every((r) => r.player === id), JSON.stringify(rows));
  } finally {
    await context.close();
    await stopServer(server);
  }
});

test('a token stored unsealed by the earlier page is sealed in place, and the player keeps their id', async () => {
  const server = await startServer(path.join(scratch, 'upgrade'));
  const r = await fetch(`${server.url}/v1/players`, { method: 'POST', headers: { 'Content-Type': 'application/json' } });
  assert.equal(r.status, 201);
  const { id, token } = await r.json();
  const made = [];
  // The page without the online client, and the record as the earlier page wrote it.
  const { context, game } = await openPage('?fixed&seed=11&setting=GetTutorial=1', (page) => registrations(page, made));
  try {
    await game.page.evaluate((record) => new Promise((ok, fail) => {
      Module.FS.writeFile('/fistlane/online.json', record);
      Module.FS.syncfs(false, (e) => (e ? fail(e) : ok()));
    }), JSON.stringify({ id, server: server.url, token }));
    assert.ok(inTheClear((await storedData(game)).text, token), 'the old record holds the token in the clear');

    await game.page.goto(`${base}/${botQuery(server.url)}`);
    await waitFor('the token to be sealed', game, async () => game.log.some((l) => l.includes('stored unsealed by an earlier version is sealed now')));
    await waitFor('the plain copy to leave IndexedDB', game, async () => !inTheClear((await storedData(game)).text, token));
    const sealed = JSON.parse(await game.page.evaluate(() => Module.FS.readFile('/fistlane/online.json', { encoding: 'utf8' })));
    assert.equal(sealed.id, id);
    assert.match(sealed.token, /^webcrypto:[0-9a-f]+$/);
    await waitFor('a game sent as the stored player', game, async () => sentLines(game).length > 0, 180000);
    assert.equal(made.length, 0, 'no new player is made');
    const rows = await board(server.url);
    assert.ok(rows.length >= 1 && rows.every((row) => row.player === id), JSON.stringify(rows));
  } finally {
    await context.close();
    await stopServer(server);
  }
});

test('a page that is no secure context stores no token: its player lasts as long as the page', async () => {
  // Plain http from a name that is not this machine's: no WebCrypto there. The page and the server
  // are both reached through the browser's request routing.
  const plain = 'http://fistlane-plain.test', served = 'http://fistlane-server.test';
  const server = await startServer(path.join(scratch, 'plain'), 0, [plain]);
  const context = await browser.newContext({ viewport: { width: 540, height: 960 }, hasTouch: true, isMobile: true });
  const forward = (to) => async (route) => {
    const u = new URL(route.request().url());
    await route.fulfill({ response: await route.fetch({ url: to + u.pathname + u.search }) });
  };
  await context.route(`${plain}/**`, forward(base));
  await context.route(`${served}/**`, forward(server.url));
  const game = new Game(await context.newPage());
  const made = [];
  registrations(game.page, made);
  try {
    await game.page.goto(`${plain}/${botQuery(served)}`);
    await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
    assert.equal(await game.page.evaluate(() => window.isSecureContext), false);
    await waitFor('the player to be made', game, async () => made.length === 1 && game.log.some((l) => l.includes('online: playing as player')));
    assert.ok(game.log.some((l) => l.includes('this page is not a secure context and has no WebCrypto')), game.log.join('\n'));
    assert.ok(game.log.some((l) => l.includes('cannot seal the player\'s token: it is not stored')));
    await game.saved();
    assert.equal(await game.page.evaluate(() => Module.FS.analyzePath('/fistlane/online.json').exists), false);
    assert.ok(!inTheClear((await storedData(game)).text, made[0].token), 'no record holds the token');
    // The next visit is a new player.
    await game.reload();
    await waitFor('a new player', game, async () => made.length === 2);
  } finally {
    await context.close();
    await stopServer(server);
  }
});
