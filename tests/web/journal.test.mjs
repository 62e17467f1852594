// The page's journal survives a crash of the page: every frame's bytes are in IndexedDB as soon as
// the frame has run, and the next start puts them back into the journal file. The completed journal
// replays on the desktop up to the last frame the crashed page ran (its very last may be lost).
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { launch, phoneContext, Game, pageDir } from './harness.mjs';

const artifacts = path.resolve(process.env.FISTLANE_WEB_ARTIFACTS || path.join(pageDir, '../test-artifacts'));
const native = path.resolve(process.env.FISTLANE_GAME || path.join(pageDir, '../../build/fistlane'));

let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

// The frames a journal holds, as the desktop replays them (a record cut short is not one).
function framesIn(journal, name) {
  const dir = path.join(artifacts, 'crashed-journal');
  mkdirSync(dir, { recursive: true });
  const file = path.join(dir, `${name}.fljournal`), trace = path.join(dir, `${name}.jsonl`);
  writeFileSync(file, Buffer.from(journal));
  execFileSync(native, ['--headless', '--no-draw', '--replay', file, '--trace-fields', 'frame', '--trace', trace],
    { stdio: ['ignore', 'ignore', 'pipe'] });
  const text = readFileSync(trace, 'utf8').trimEnd();
  return text ? text.split('\n').length : 0;
}

// Where the page crashes: before the file system's first copy of the journal, or half-way between
// two copies after a few of them (the copy alone lacks the last ~60 frames either way).
const crashes = [
  { name: 'before the first copy', from: 0, copied: false },
  { name: 'between two copies', from: 400, copied: true },
];

for (const c of crashes) {
  test(`a page that crashes ${c.name} leaves its journal whole up to its last frame`, async () => {
    assert.ok(existsSync(native), `${native} is missing: build the desktop game first (cmake --build --preset default)`);
    const context = await phoneContext(browser);
    try {
      const game = new Game(await context.newPage());
      await game.open('?fixed&seed=7&autoplay&setting=GetTutorial=1');
      const path = await game.page.evaluate(() => UTF8ToString(Module._fl_web_journal_path()));
      assert.ok(path, 'the page keeps no journal');
      await game.page.waitForFunction(([p, from]) => {
        const n = Module.flJournal.seqs[p] || 0;
        if (n < from || n % 120 < 40 || n % 120 > 80) return false;
        Module.pauseMainLoop();
        return true;
      }, [path, c.from], { timeout: 120000, polling: 'raf' });
      // Piece 0 is the header, then one piece a frame.
      const ran = await game.page.evaluate((p) => ({ frames: Module.flJournal.seqs[p], forgotten: Module.flJournal.forgotten }), path);
      assert.equal(ran.forgotten > 0, c.copied, 'the pieces a finished copy holds are let go, and only those');

      const crashed = new Promise((resolve) => game.page.once('crash', resolve));
      game.page.goto('chrome://crash').catch(() => {});
      await crashed;

      const again = new Game(await context.newPage());
      await again.open('?fixed&seed=8&setting=GetTutorial=1');
      const found = await again.page.evaluate((p) => ({
        restored: Module.flJournal.restored,
        journal: Array.from(Module.FS.readFile(p)),
      }), path);
      const entry = found.restored.find((r) => r.path === path);
      assert.ok(entry && entry.after > entry.before, `the journal was not completed: ${JSON.stringify(found.restored)}`);
      const frames = framesIn(found.journal, c.from ? 'later' : 'early');
      assert.ok(frames >= ran.frames - 1 && frames <= ran.frames, `the crashed page ran ${ran.frames} frames, its journal holds ${frames}`);

      // Put back once: the next start finds nothing more to do, and the file is as it was.
      await again.page.close();
      const third = new Game(await context.newPage());
      await third.open('?fixed&seed=9&setting=GetTutorial=1');
      const later = await third.page.evaluate((p) => ({ restored: Module.flJournal.restored, bytes: Module.FS.readFile(p).length }), path);
      assert.deepEqual(later.restored.filter((r) => r.path === path), []);
      assert.equal(later.bytes, found.journal.length);
    } finally {
      await context.close();
    }
  });
}
