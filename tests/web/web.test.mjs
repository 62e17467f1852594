// The web build in headless Chromium with a phone's touch screen: the menu, a game played with taps
// and swipes, pause on a hidden page, what must survive a reload (a setting, a picked photo), and a
// browser game's journal replayed on the desktop.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { deflateSync } from 'node:zlib';
import { launch, phoneContext, Game, pictureStats, pageDir } from './harness.mjs';

const artifacts = path.resolve(process.env.FISTLANE_WEB_ARTIFACTS || path.join(pageDir, '../test-artifacts'));
mkdirSync(artifacts, { recursive: true });

// Every run: a fixed step per drawn frame and a fixed seed, so the state depends on frames, never on
// how fast this machine draws them. The tutorial is marked done so that play starts after the intro.
const query = '?fixed&seed=7&record&setting=GetTutorial=1';

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function fresh() {
  const context = await phoneContext(browser);
  const game = new Game(await context.newPage());
  return { context, game };
}

// Waits for the game scene to take input (intro over, world moving).
async function playing(game) {
  await game.until((s) => s.scene === 'Game' && s.initPlayer === false && s.StopMoving === false, 'the game to start');
}

async function fromMenuToGame(game) {
  await game.until((s) => s.scene === 'Menu', 'the menu');
  await game.waitFrames(5);
  await game.tap('PlayButton');
  await playing(game);
}

// A tap and the eight swipes, each from the middle of the screen.
const gestures = [[0, 0], [0, -160], [120, -120], [160, 0], [120, 120], [0, 160], [-120, 120], [-160, 0], [-120, -120]];

test('a tap on the play object starts the game; taps and swipes throw fists that score', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);
    await fromMenuToGame(game);
    // The tap was a user gesture: the audio context runs, and the play object's break sound played.
    const audio = await game.page.evaluate(() => ({ state: Module.flAudio.ctx && Module.flAudio.ctx.state, played: Module.flAudio.played || 0 }));
    assert.deepEqual([audio.state, audio.played > 0], ['running', true], JSON.stringify(audio));
    await game.frames();  // only what follows counts
    let flew = false, best = 0, gesturesMade = 0;
    for (let round = 0; round < 12 && !(flew && best > 0); ++round) {
      for (const [dx, dy] of gestures) {
        if (dx === 0 && dy === 0) {
          await game.page.touchscreen.tap(270, 600);
          await game.waitFrames(2);
        } else {
          await game.swipe(270, 600, dx, dy);
        }
        ++gesturesMade;
        await game.waitFrames(12);
        for (const f of await game.frames()) {
          if (f.fists.some((fist) => fist.tag === 'Player')) flew = true;
          if (typeof f.Score === 'number') best = Math.max(best, f.Score);
        }
      }
    }
    const s = await game.state();
    assert.equal(s.scene, 'Game');
    assert.ok(flew, `no fist left its rest in ${gesturesMade} gestures`);
    assert.ok(best > 0, `the score never rose in ${gesturesMade} gestures (state ${JSON.stringify(s)})`);

    const shot = await game.page.screenshot({ path: path.join(artifacts, 'game.png') });
    const stats = await pictureStats(game.page, shot);
    assert.deepEqual([stats.width, stats.height], [540, 960]);
    assert.ok(stats.colours > 40, `the picture looks empty (${stats.colours} colours)`);
    // The photo test below tells its photo by this colour.
    assert.ok(stats.magenta < 50, `a game without photos shows ${stats.magenta} magenta pixels`);
    assert.ok(!game.log.some((l) => l.startsWith('pageerror')), game.log.join('\n'));
  } finally {
    await context.close();
  }
});

test('a hidden page stops game time and silences the sound; showing it again goes on', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);
    await game.until((s) => s.scene === 'Menu', 'the menu');
    const setHidden = (hidden) =>
      game.page.evaluate((h) => {
        Object.defineProperty(document, 'hidden', { value: h, configurable: true });
        Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      }, hidden);
    await setHidden(true);
    await game.waitFrames(1);
    const before = await game.state();
    await game.waitFrames(20);
    const during = await game.state();
    assert.equal(during.paused, true);
    assert.equal(during.time, before.time, 'game time went on while hidden');
    assert.ok(during.frame >= before.frame + 20);
    assert.equal(await game.page.evaluate(() => Module.flAudio.paused), true);
    await setHidden(false);
    await game.waitFrames(20);
    const afterwards = await game.state();
    assert.equal(afterwards.paused, false);
    assert.ok(afterwards.time > during.time, 'game time did not go on after the page came back');
  } finally {
    await context.close();
  }
});

test('the sound setting survives a reload', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await game.waitFrames(5);
    assert.equal(await game.setting('OffSound', 1), 1);
    const flushes = await game.page.evaluate(() => Module.flStorage.flushes);
    await game.tap('SoundButton');
    await game.waitFrames(3);
    assert.equal(await game.setting('OffSound', 1), 0);
    await game.saved(flushes + 1);

    await game.reload();
    await game.until((s) => s.scene === 'Menu', 'the menu after the reload');
    assert.equal(await game.setting('OffSound', 1), 0);
    // The menu applied it: the master volume is off.
    assert.equal(await game.page.evaluate(() => Module.flAudio.volume), 0);
  } finally {
    await context.close();
  }
});

test('on a desktop the canvas is a letterboxed portrait column, and the mouse is the pointer', async () => {
  const context = await phoneContext(browser, { width: 1280, height: 720, scale: 2, desktop: true });
  const game = new Game(await context.newPage());
  try {
    await game.open(query);
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await game.waitFrames(5);
    const box = await game.page.evaluate(() => {
      const r = Module.canvas.getBoundingClientRect();
      return { left: r.left, width: r.width, height: r.height, backing: [Module.canvas.width, Module.canvas.height] };
    });
    assert.equal(box.height, 720);
    assert.equal(box.width, 405);  // 9:16 of the height, centred
    assert.equal(box.left, (1280 - 405) / 2);
    assert.deepEqual(box.backing, [810, 1440]);  // twice the CSS size at a pixel ratio of 2

    const at = await game.locate('SoundButton');
    await game.page.mouse.click(at.x, at.y);
    await game.waitFrames(3);
    assert.equal(await game.setting('OffSound', 1), 0, 'the click missed the sound button');
    // A click beside the canvas reaches nothing.
    await game.page.mouse.click(20, at.y);
    await game.waitFrames(3);
    assert.equal(await game.setting('OffSound', 1), 0);
  } finally {
    await context.close();
  }
});

test('a phone with a pixel ratio of 3 gets a canvas of twice its CSS size, and taps still land', async () => {
  const context = await phoneContext(browser, { width: 360, height: 740, scale: 3 });
  const game = new Game(await context.newPage());
  try {
    await game.open(query);
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await game.waitFrames(5);
    assert.deepEqual(await game.page.evaluate(() => [Module.canvas.width, Module.canvas.height]), [720, 1480]);
    await game.tap('SoundButton');
    await game.waitFrames(3);
    assert.equal(await game.setting('OffSound', 1), 0);
  } finally {
    await context.close();
  }
});

test('when the saved data cannot be read, the game plays and its saves never replace that data', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);  // stores GetTutorial=1 (the query's setting)
    await game.until((s) => s.scene === 'Menu', 'the menu');
    await game.saved(1);
    assert.equal(await game.setting('GetTutorial', 0), 1);

    // The next load's first IndexedDB open fails (storage blocked, quota, a broken profile); later
    // ones would work, so a save in that session could overwrite what is kept.
    await context.addInitScript(() => {
      if (!location.search.includes('blockdb')) return;
      const open = indexedDB.open.bind(indexedDB);
      let failed = false;
      indexedDB.open = (...args) => {
        if (!failed) {
          failed = true;
          throw new Error('blocked for the test');
        }
        return open(...args);
      };
    });
    await game.page.goto('https://fistlane.test/?fixed&seed=7&blockdb');
    await game.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
    await game.until((s) => s.scene === 'Menu', 'the menu without saved data');
    assert.equal(await game.page.evaluate(() => Module.flStorage.usable), false);
    assert.equal(await game.setting('GetTutorial', 0), 0, 'nothing was read');
    await game.waitFrames(5);
    await game.tap('SoundButton');
    await game.waitFrames(3);
    assert.equal(await game.setting('OffSound', 1), 0, 'the game still takes the tap');
    assert.equal(await game.page.evaluate(() => Module.flStorage.flushes), 0);

    const clean = await context.newPage();
    const again = new Game(clean);
    await game.page.close();
    await again.open('?fixed&seed=7');
    await again.until((s) => s.scene === 'Menu', 'the menu');
    assert.equal(await again.setting('GetTutorial', 0), 1, 'the kept settings were overwritten');
  } finally {
    await context.close();
  }
});

// A PNG of one colour, written by hand (zlib is all it needs).
function png(width, height, [r, g, b]) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (buf) => {
    let c = 0xffffffff;
    for (const x of buf) c = crcTable[(c ^ x) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'ascii');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr.set([8, 2, 0, 0, 0], 8);  // 8-bit RGB
  const rows = Buffer.alloc((width * 3 + 1) * height);
  for (let y = 0; y < height; ++y)
    for (let x = 0; x < width; ++x) rows.set([r, g, b], y * (width * 3 + 1) + 1 + x * 3);
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', ihdr),
    chunk('IDAT', deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

// Menu -> photo box -> "+" -> the browser's file chooser -> cropper -> accept; returns the size of
// userdata.dat once the save has reached IndexedDB.
async function addPhoto(game, colour) {
  await game.until((s) => s.scene === 'Menu', 'the menu');
  await game.waitFrames(5);
  const menu = async () => (await game.trace()).objects.MenuManager.MenuManager;
  await game.tap('ImageBox');
  await game.waitFrames(3);
  assert.equal((await menu()).imageboxIsOpened, true);
  const chooser = game.page.waitForEvent('filechooser', { timeout: 60000 });
  await game.tap('AddButton');
  const picker = await chooser;
  assert.equal(await picker.element().getAttribute('accept'), 'image/*');
  await picker.setFiles({ name: 'photo.png', mimeType: 'image/png', buffer: png(640, 480, colour) });
  await game.page.waitForFunction(() => JSON.parse(UTF8ToString(Module._fl_web_trace())).objects.MenuManager.MenuManager.Cropping === true,
    null, { timeout: 60000, polling: 'raf' });
  // The copy handed to the loader is gone once decoded.
  assert.deepEqual(await game.page.evaluate(() => FS.readdir('/tmp/picked').filter((n) => n[0] !== '.')), []);
  const flushes = await game.page.evaluate(() => Module.flStorage.flushes);
  await game.tap('AcceptButton');
  await game.waitFrames(3);
  await game.saved(flushes + 1);
  return game.page.evaluate(() => FS.stat('/fistlane/userdata.dat').size);
}

test('a photo picked through the browser file picker and cropped survives a reload', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);
    const size = await addPhoto(game, [255, 0, 255]);
    assert.ok(size > 1000, `userdata.dat has ${size} bytes`);

    await game.reload();
    await game.until((s) => s.scene === 'Menu', 'the menu after the reload');
    assert.equal(await game.page.evaluate(() => FS.stat('/fistlane/userdata.dat').size), size);
    await game.waitFrames(5);
    await game.tap('ImageBox');
    await game.waitFrames(3);
    // The tiles are named by their index in the set.
    const tile = await game.where('0');
    assert.ok(tile && tile.x > 0 && tile.x < 540 && tile.y > 0 && tile.y < 960, `no photo tile after the reload (${JSON.stringify(tile)})`);
    assert.equal(await game.where('1'), null, 'one photo was added, not two');
    await game.page.screenshot({ path: path.join(artifacts, 'photo-box.png') });
  } finally {
    await context.close();
  }
});

// The palette has no magenta (a game without photos draws none), so magenta on screen is the photo.
test('a picked photo shows on the cubes of the next game', async () => {
  const { context, game } = await fresh();
  try {
    await game.open(query);
    await addPhoto(game, [255, 0, 255]);
    await game.tap('CloseButton');
    await game.waitFrames(3);
    await fromMenuToGame(game);
    await game.until((s) => s.time > 6, 'cubes on the road');
    const shot = await game.page.screenshot({ path: path.join(artifacts, 'photo-cubes.png') });
    const stats = await pictureStats(game.page, shot);
    assert.ok(stats.magenta > 500, `no photo on the cubes (${stats.magenta} magenta pixels)`);
  } finally {
    await context.close();
  }
});

// The game as the player's browser ran it, on its own wall clock: the journal the page kept replays
// on the desktop, headless, to the same score, lives and hash of the whole trace.
test('a game played in the browser replays on the desktop to the same score, lives and trace', async () => {
  const native = path.resolve(process.env.FISTLANE_GAME || path.join(pageDir, '../../build/fistlane'));
  assert.ok(existsSync(native), `${native} is missing: build the desktop game first (cmake --build --preset default)`);
  const { context, game } = await fresh();
  try {
    await game.open('?tracehash&seed=9&setting=GetTutorial=1');
    await fromMenuToGame(game);
    for (let round = 0; round < 3; ++round) {
      for (const [dx, dy] of gestures) {
        if (dx === 0 && dy === 0) await game.page.touchscreen.tap(270, 600);
        else await game.swipe(270, 600, dx, dy);
        await game.waitFrames(10);
      }
    }
    // One task of the page: no frame runs between reading the state, the hash and the journal.
    const live = await game.page.evaluate(() => {
      const path = UTF8ToString(Module._fl_web_journal_path());
      return {
        state: JSON.parse(UTF8ToString(Module._fl_web_state())),
        hash: JSON.parse(UTF8ToString(Module._fl_web_trace_hash())),
        journal: path ? Array.from(Module.FS.readFile(path)) : null,
      };
    });
    assert.ok(live.journal, 'the page kept no journal');
    const dir = path.join(artifacts, 'browser-journal');
    mkdirSync(dir, { recursive: true });
    const journal = path.join(dir, 'game.fljournal'), trace = path.join(dir, 'replay.jsonl');
    writeFileSync(journal, Buffer.from(live.journal));
    const hash = execFileSync(native, ['--headless', '--no-draw', '--replay', journal, '--trace', trace, '--trace-hash', '-'],
      { encoding: 'utf8', stdio: ['ignore', 'pipe', 'ignore'] }).trim();
    const last = JSON.parse(readFileSync(trace, 'utf8').trimEnd().split('\n').pop());
    const replayed = last.objects.Char.MovingChar;
    assert.equal(last.frame + 1, live.hash.frames);
    assert.deepEqual([replayed.Score, replayed.lifescount], [live.state.Score, live.state.lifescount]);
    assert.ok(live.state.Score > 0 || live.state.lifescount < 4, `the gestures changed nothing: ${JSON.stringify(live.state)}`);
    assert.equal(hash, live.hash.hash, 'the desktop replay of the browser game wrote another trace');
  } finally {
    await context.close();
  }
});
