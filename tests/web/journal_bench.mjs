// What keeping every journal piece in IndexedDB costs the page's main thread, against a frame: the
// page's own keep() (a message to the journal's worker) called once per task, each task started by
// the one before, against empty tasks; the difference is its cost. performance.now() moves in steps
// of 100 us in a page that is not cross-origin isolated, far too coarse to time one call. For
// comparison, a whole copy of the file system into IndexedDB, and whether the bot's game had every
// piece stored. A benchmark, not a test: it asserts nothing. Run under `taskset -c 0,1` for the
// two-core figure.
//   node journal_bench.mjs [--seconds S]
import { launch, phoneContext, Game } from './harness.mjs';

const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const seconds = arg('--seconds', 10);

const browser = await launch();
try {
  const context = await phoneContext(browser);
  const game = new Game(await context.newPage());
  await game.open('?autoplay&seed=1&setting=GetTutorial=1');
  await game.until((s) => s.scene === 'Game', 'the game');
  const r = await game.page.evaluate(async (s) => {
    const j = Module.flJournal;
    const p0 = j.pieces, f0 = Module._fl_web_frame(), t0 = performance.now();
    await new Promise((done) => setTimeout(done, s * 1000));
    const game = { pieces: j.pieces - p0, frames: Module._fl_web_frame() - f0, ms: performance.now() - t0 };
    Module.pauseMainLoop();
    await new Promise((done) => setTimeout(done, 500));
    game.stored = j.stored;
    game.errors = j.errors;
    game.all = j.pieces;
    // Tasks per second, each doing `op` once: empty ones, then keep() of a frame-sized piece.
    const piece = new Uint8Array(12);
    const rate = (op) => new Promise((done) => {
      const ch = new MessageChannel();
      let n = 0;
      const start = performance.now();
      ch.port1.onmessage = () => {
        op(n++);
        if (performance.now() - start < 1000) ch.port2.postMessage(0);
        else done((performance.now() - start) / n);
      };
      ch.port2.postMessage(0);
    });
    const rounds = [];
    for (let i = 0; i < 5; ++i) {
      const empty = await rate(() => {});
      const keep = await rate((n) => j.keep('/bench.fljournal', n * 12, piece.slice()));
      rounds.push((keep - empty) * 1000);
    }
    const copies = [];
    for (let i = 0; i < 5; ++i) {
      const c0 = performance.now();
      await new Promise((done) => FS.syncfs(false, done));
      copies.push(performance.now() - c0);
    }
    return { game, rounds, copies };
  }, seconds);
  const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
  const g = r.game;
  console.log(`the bot's game: ${g.frames} frames in ${(g.ms / 1000).toFixed(1)} s, ${g.pieces} pieces; of all ${g.all} pieces ${g.stored} stored ` +
              `(the worker reports every 60th), ${g.errors} failed`);
  const us = median(r.rounds);
  console.log(`main-thread cost of keeping a piece: median ${us.toFixed(1)} us over 5 rounds (${r.rounds.map((x) => x.toFixed(1)).join(', ')}) = ` +
              `${(100 * us / (1e6 / 60)).toFixed(2)} % of a 60 Hz frame`);
  console.log(`a whole copy of the file system (FS.syncfs): median ${median(r.copies).toFixed(1)} ms (${r.copies.map((x) => x.toFixed(1)).join(', ')})`);
  await context.close();
} finally {
  await browser.close();
}
