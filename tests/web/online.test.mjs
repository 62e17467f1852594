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
function startServer(dir, port = 0) {
  const child = spawn(serverBin, ['--host', '127.0.0.1', '--port', String(port), '--data-dir', dir, '--origin', base, '--workers', '2'],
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

async function openPage(query) {
  const context = await browser.newContext({ viewport: { width: 540, height: 960 }, hasTouch: true, isMobile: true });
  const game = new Game(await context.newPage());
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
