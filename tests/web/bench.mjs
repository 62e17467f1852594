// Figures of the web build in headless Chromium (SwiftShader): what a phone downloads before the first
// frame, page load to the first drawn frame, and the frame rate on a busy track. A benchmark, not a
// test: it asserts nothing. Run under `taskset -c 0,1` for the two-core figure.
//   node bench.mjs [--loads N] [--seconds S] [--warmup GAME_SECONDS] [--width W --height H] [--scale S|auto]
//                  [--gpu-compositing]
// --scale fixes the share of the game's screen the canvas holds (default: it adapts, and the figure says
// where it settled). The main thread's share of a frame is the game's own frame in WebAssembly (a page
// without that hook, an older build, shows NaN); trace_frame.mjs shows where the rest goes.
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { gzipSync } from 'node:zlib';
import { launch, phoneContext, Game, pageDir } from './harness.mjs';

const arg = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? Number(process.argv[i + 1]) : def;
};
const loads = arg('--loads', 5), seconds = arg('--seconds', 5), warmup = arg('--warmup', 25);
const width = arg('--width', 540), height = arg('--height', 960);
const scaleArg = process.argv.includes('--scale') ? process.argv[process.argv.indexOf('--scale') + 1] : 'auto';
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

// Headless Chromium composites the page on SwiftShader as well, in the same two cores as the game's
// drawing: with it, the bot's game at an adaptive scale ran at about 21 fps; with the compositor in
// software, 52 to 57. A phone composites on its GPU, so the figure is taken with software compositing;
// --gpu-compositing keeps Chromium's default.
const browser = await launch(process.argv.includes('--gpu-compositing') ? [] : ['--disable-gpu-compositing']);
try {
  // 1 + 2: fresh contexts (empty cache, empty IndexedDB) for every load.
  const firstFrame = [], wall = [];
  let served = [];
  for (let i = 0; i < loads; ++i) {
    const context = await phoneContext(browser);
    const game = new Game(await context.newPage());
    const t0 = Date.now();
    await game.open('?seed=1');
    wall.push(Date.now() - t0);
    firstFrame.push(await game.page.evaluate(() => Module.flFirstFrameAt));
    served = context.served.slice();
    await context.close();
  }
  const bytes = served.reduce((n, f) => n + f.bytes, 0);
  const gz = served.reduce((n, f) => n + gzipSync(readFileSync(path.join(pageDir, f.name)), { level: 9 }).length, 0);
  console.log(`download before the first frame: ${(bytes / 1048576).toFixed(2)} MiB (${served.map((f) => `${f.name} ${(f.bytes / 1024).toFixed(0)} KiB`).join(', ')}); gzip -9: ${(gz / 1048576).toFixed(2)} MiB`);
  console.log(`navigation start to first drawn frame: median ${median(firstFrame).toFixed(0)} ms over ${loads} loads (min ${Math.min(...firstFrame).toFixed(0)}, max ${Math.max(...firstFrame).toFixed(0)}); goto() to first frame seen by the driver: median ${median(wall)} ms`);

  // 3: the bot plays at 540 x 960, wall-clock time (the real frame rate), after a warm-up.
  const context = await phoneContext(browser, { width, height });
  const game = new Game(await context.newPage());
  await game.open(`?autoplay&seed=1&setting=GetTutorial=1&scale=${scaleArg}`);
  await game.until((s) => s.scene === 'Game', 'the game');
  await game.page.waitForFunction((w) => JSON.parse(UTF8ToString(Module._fl_web_state())).time > w, warmup, { timeout: 300000 });
  const trace = await game.trace();
  const cubes = trace.copies.filter((c) => c.tag === 'Enemy' || c.tag === 'Bonus').length;
  const result = await game.page.evaluate(async (s) => {
    const f0 = Module._fl_web_frame();
    const cost = () => (Module._fl_web_frame_cost ? JSON.parse(UTF8ToString(Module._fl_web_frame_cost())) : { frames: 0, frameMs: NaN, drawMs: NaN });
    const c0 = cost();
    let n = 0, worst = 0, last = performance.now();
    const t0 = last;
    const scales = {};  // frames drawn at each canvas scale
    await new Promise((done) => {
      const tick = (t) => {
        ++n;
        worst = Math.max(worst, t - last);
        last = t;
        const k = Module._fl_web_scale().toFixed(3);
        scales[k] = (scales[k] || 0) + 1;
        if (t - t0 < s * 1000) requestAnimationFrame(tick);
        else done();
      };
      requestAnimationFrame(tick);
    });
    const ms = performance.now() - t0;
    const c1 = cost(), frames = Math.max(1, c1.frames - c0.frames);
    const main = { frameMs: (c1.frameMs - c0.frameMs) / frames, drawMs: (c1.drawMs - c0.drawMs) / frames };
    return { main, fps: (n * 1000) / ms, engineFps: ((Module._fl_web_frame() - f0) * 1000) / ms, worst, scales, settled: Module._fl_web_scale() };
  }, seconds);
  const state = await game.state();
  console.log(`busy track at ${width}x${height} (game time ${state.time.toFixed(1)} s, ${cubes} cubes on the road, score ${state.Score}): ${result.fps.toFixed(1)} fps (engine ${result.engineFps.toFixed(1)}), longest frame ${result.worst.toFixed(0)} ms over ${seconds} s; main thread ${result.main.frameMs.toFixed(2)} ms a frame (GL calls ${result.main.drawMs.toFixed(2)}); canvas scale ${scaleArg === 'auto' ? `adaptive, settled at ${result.settled} (frames per scale ${JSON.stringify(result.scales)})` : `fixed at ${result.settled}`}; last frame drew ${JSON.stringify(state.draws)}`);
  await context.close();
} finally {
  await browser.close();
}
