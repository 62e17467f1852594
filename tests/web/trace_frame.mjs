// Where the page's frame goes: a Chromium trace of a few seconds of the bot's busy game, summed per
// event name and thread (the main thread's wasm, the GPU process' SwiftShader work, the compositor).
//   node trace_frame.mjs [--scale S|auto] [--width W --height H] [--seconds S] [--out FILE.json] [--gpu-compositing]
import { writeFileSync } from 'node:fs';
import { launch, phoneContext, Game } from './harness.mjs';

const opt = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const scale = opt('--scale', '1'), seconds = Number(opt('--seconds', '3')), out = opt('--out', '');
const browser = await launch(process.argv.includes('--gpu-compositing') ? [] : ['--disable-gpu-compositing']);
try {
  const context = await phoneContext(browser, { width: Number(opt('--width', '540')), height: Number(opt('--height', '960')) });
  const game = new Game(await context.newPage());
  await game.open(`?autoplay&seed=1&setting=GetTutorial=1&scale=${scale}`);
  await game.until((s) => s.scene === 'Game', 'the game');
  await game.page.waitForFunction(() => JSON.parse(UTF8ToString(Module._fl_web_state())).time > 25, null, { timeout: 300000 });
  await browser.startTracing(game.page, { categories: ['toplevel', 'gpu', 'cc', 'viz', 'blink', 'v8', 'benchmark', 'disabled-by-default-devtools.timeline'] });
  const f0 = await game.frame();
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const frames = (await game.frame()) - f0;
  const buf = await browser.stopTracing();
  if (out) writeFileSync(out, buf);
  const events = JSON.parse(buf.toString()).traceEvents;
  const threads = {};
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads[`${e.pid}:${e.tid}`] = e.args.name;
  // Complete events (X) only, top-level per thread: nested time is not counted twice.
  const sum = {};
  const byThread = {};
  for (const e of events) {
    if (e.ph !== 'X' || !e.dur) continue;
    const t = threads[`${e.pid}:${e.tid}`] || `${e.pid}:${e.tid}`;
    (byThread[t] ||= []).push(e);
  }
  for (const [t, list] of Object.entries(byThread)) {
    list.sort((a, b) => a.ts - b.ts || b.dur - a.dur);
    let end = -1;
    for (const e of list) {
      const k = `${t} | ${e.name}`;
      sum[k] ||= { all: 0, top: 0, n: 0 };
      sum[k].all += e.dur;
      sum[k].n++;
      if (e.ts >= end) {
        sum[k].top += e.dur;
        end = e.ts + e.dur;
      }
    }
  }
  console.log(`${frames} game frames in ${seconds} s (${(frames / seconds).toFixed(1)} a second); ms per game frame:`);
  for (const [k, v] of Object.entries(sum).sort((a, b) => b[1].all - a[1].all).slice(0, 45))
    console.log(`${(v.all / 1000 / frames).toFixed(3).padStart(8)} ${(v.top / 1000 / frames).toFixed(3).padStart(8)} x${(v.n / frames).toFixed(1).padStart(5)}  ${k}`);
  await context.close();
} finally {
  await browser.close();
}
