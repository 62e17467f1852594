// The canvas scale of the page: the canvas' backing store holds a share of the game's screen, while
// the game keeps its own screen: the same layout, and taps land where they did.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launch, phoneContext, Game, pictureStats } from './harness.mjs';

const query = '?fixed&seed=7&record&setting=GetTutorial=1';
let browser;
before(async () => {
  browser = await launch();
});
after(async () => {
  await browser?.close();
});

async function menu(extra, { scale = 1 } = {}) {
  const context = await phoneContext(browser, { scale });
  const game = new Game(await context.newPage());
  await game.open(query + extra);
  await game.until((s) => s.scene === 'Menu', 'the menu');
  await game.waitFrames(5);
  const seen = await game.page.evaluate(() => ({
    canvas: [Module.canvas.width, Module.canvas.height],
    scale: Module._fl_web_scale(),
    play: JSON.parse(Module.ccall('fl_web_locate', 'string', ['string'], ['PlayButton'])),
  }));
  return { context, game, seen };
}

test('a fixed scale sizes the canvas; the layout and the taps stay those of the full screen', async () => {
  const full = await menu('');
  await full.context.close();
  assert.deepEqual(full.seen.canvas, [540, 960]);
  assert.equal(full.seen.scale, 1, 'a fixed step draws at the full size unless the page asks otherwise');
  const cases = [
    { extra: '&scale=0.75', dpr: 1, canvas: [405, 720], scale: 0.75 },
    { extra: '&scale=0.5', dpr: 1, canvas: [270, 480], scale: 0.5 },
    { extra: '&scale=0.75', dpr: 2, canvas: [810, 1440], scale: 0.75 },
  ];
  for (const c of cases) {
    const { context, game, seen } = await menu(c.extra, { scale: c.dpr });
    try {
      assert.deepEqual(seen.canvas, c.canvas, `${c.extra} at a pixel ratio of ${c.dpr}`);
      assert.equal(seen.scale, c.scale);
      assert.deepEqual(seen.play, full.seen.play, 'the play object is where it is at the full size');
      // The smaller canvas still shows the menu: many colours, not a cleared or cut-off picture.
      const shot = await pictureStats(game.page, await game.page.screenshot());
      assert.ok(shot.colours > 40, `${shot.colours} colours on screen`);
      await game.tap('PlayButton');
      await game.until((s) => s.scene === 'Game', 'the game after a tap on the scaled canvas');
    } finally {
      await context.close();
    }
  }
});

test('a scale the page cannot use is named in a warning and left out', async () => {
  for (const bad of ['2', '0.1', 'big', '']) {
    const { context, game, seen } = await menu(`&scale=${bad}`);
    try {
      assert.ok(game.log.some((l) => l.includes(`scale=${bad} is neither auto nor a number from 0.5 to 1; it is left out`)),
                `scale=${bad}:\n${game.log.join('\n')}`);
      assert.deepEqual(seen.canvas, [540, 960]);
    } finally {
      await context.close();
    }
  }
});

test('scale=auto adapts even with a fixed step, and the page reports where it stands', async () => {
  const { context, game } = await menu('&scale=auto');
  try {
    // Read together, between two frames: the scale adapts on its own and could step between reads.
    const { canvas, scale, reported } = await game.page.evaluate(() => ({
      canvas: [Module.canvas.width, Module.canvas.height],
      scale: Module._fl_web_scale(),
      reported: JSON.parse(UTF8ToString(Module._fl_web_state())).draws.canvasScale,
    }));
    assert.deepEqual(canvas, [Math.round(540 * scale), Math.round(960 * scale)]);
    assert.equal(reported, scale);
  } finally {
    await context.close();
  }
});
