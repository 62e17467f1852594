// Shared by the browser test and the benchmark: Debian's Chromium through playwright-core, the built
// page served from build-web/page through request routing (no server, no port), and the game's hooks.
import { readFileSync, statSync, existsSync } from 'node:fs';
import { createServer } from 'node:http';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { execFileSync } from 'node:child_process';
import { chromium } from 'playwright-core';

const here = path.dirname(fileURLToPath(import.meta.url));
export const pageDir = path.resolve(process.env.FISTLANE_WEB_PAGE || path.join(here, '../../build-web/page'));
// One fixed secure origin: IndexedDB is kept per origin, and https gives a secure context.
export const origin = 'https://fistlane.test';

const types = { html: 'text/html; charset=utf-8', js: 'text/javascript', wasm: 'application/wasm', data: 'application/octet-stream' };

// The browser: $CHROMIUM, else `chromium` on PATH, else Debian's path.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  try {
    return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim() || '/usr/bin/chromium';
  } catch {
    return '/usr/bin/chromium';
  }
}

// `args`: more of Chromium's switches (the benchmark's choice of compositing, say).
export async function launch(args = []) {
  if (!existsSync(path.join(pageDir, 'fistlane.wasm'))) throw new Error(`no web build in ${pageDir} (scripts/web --build)`);
  // SwiftShader through ANGLE: WebGL 2 without a GPU. Playwright adds --no-sandbox itself.
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', ...args],
  });
}

// A phone held upright: touch, mobile viewport, one device pixel per CSS pixel. `desktop` gives a
// mouse-only window instead.
export async function phoneContext(browser, { width = 540, height = 960, scale = 1, desktop = false } = {}) {
  const context = await browser.newContext(desktop
    ? { viewport: { width, height }, deviceScaleFactor: scale }
    : { viewport: { width, height }, deviceScaleFactor: scale, hasTouch: true, isMobile: true });
  const served = [];
  await context.route(`${origin}/**`, (route) => {
    const url = new URL(route.request().url());
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(pageDir, name);
    if (!file.startsWith(pageDir + path.sep) || !existsSync(file) || !statSync(file).isFile()) return route.fulfill({ status: 404, body: '' });
    served.push({ name, bytes: statSync(file).size });
    return route.fulfill({ status: 200, body: readFileSync(file), contentType: types[name.split('.').pop()] || 'application/octet-stream' });
  });
  context.served = served;
  return context;
}

// The page's hooks (exported from the game with EMSCRIPTEN_KEEPALIVE).
export class Game {
  constructor(page) {
    this.page = page;
    this.log = [];
    page.on('console', (m) => this.log.push(m.text()));
    page.on('pageerror', (e) => this.log.push(`pageerror: ${e.message}`));
  }
  async open(query = '') {
    await this.page.goto(`${origin}/${query}`);
    await this.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
  }
  async reload() {
    await this.page.reload();
    await this.page.waitForFunction(() => window.Module && Module.flFirstFrameAt > 0, null, { timeout: 60000 });
  }
  state() {
    return this.page.evaluate(() => JSON.parse(UTF8ToString(Module._fl_web_state())));
  }
  trace() {
    return this.page.evaluate(() => JSON.parse(UTF8ToString(Module._fl_web_trace())));
  }
  frames() {
    return this.page.evaluate(() => JSON.parse(UTF8ToString(Module._fl_web_frames())));
  }
  frame() {
    return this.page.evaluate(() => Module._fl_web_frame());
  }
  setting(name, fallback) {
    return this.page.evaluate(([n, f]) => Module.ccall('fl_web_setting', 'number', ['string', 'number'], [n, f]), [name, fallback]);
  }
  // Where a named object is (CSS pixels from the top left), or null when the scene has none.
  where(name) {
    return this.page.evaluate((n) => JSON.parse(Module.ccall('fl_web_locate', 'string', ['string'], [n])), name);
  }
  async locate(name) {
    const at = await this.where(name);
    if (!at) throw new Error(`"${name}" is not on screen`);
    return at;
  }
  // Waits until `count` more frames have run (the game's own frame counter).
  async waitFrames(count) {
    const target = (await this.frame()) + count;
    await this.page.waitForFunction((t) => Module._fl_web_frame() >= t, target, { timeout: 60000, polling: 'raf' });
  }
  // Waits until the compact state satisfies `predicate` (a function source evaluated in the page).
  async until(predicate, what) {
    try {
      await this.page.waitForFunction(
        (src) => {
          const s = JSON.parse(UTF8ToString(Module._fl_web_state()));
          return (0, eval)(src)(s);
        },
        predicate.toString(),
        { timeout: 60000, polling: 'raf' },
      );
    } catch (e) {
      throw new Error(`waiting for ${what}: ${e.message}\nstate: ${JSON.stringify(await this.state())}\nlog:\n${this.log.slice(-20).join('\n')}`);
    }
  }
  async tap(name) {
    const at = await this.locate(name);
    await this.page.touchscreen.tap(at.x, at.y);
  }
  // A finger from (x, y) moved by (dx, dy) over a few frames, through the DevTools touch events.
  async swipe(x, y, dx, dy) {
    const cdp = this.cdp || (this.cdp = await this.page.context().newCDPSession(this.page));
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [{ x, y, id: 1 }] });
    await this.waitFrames(1);
    for (let i = 1; i <= 4; ++i) await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [{ x: x + (dx * i) / 4, y: y + (dy * i) / 4, id: 1 }] });
    await this.waitFrames(1);
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
    await this.waitFrames(1);
  }
  // The storage layer has written every save so far to IndexedDB.
  async saved(minFlushes = 1) {
    await this.page.waitForFunction((n) => Module.flStorage && Module.flStorage.settled() && Module.flStorage.flushes >= n, minFlushes, { timeout: 60000 });
  }
}

// Counts over a PNG screenshot, decoded in the page: distinct colours (coarse) and the pixels that
// match `kind` ("magenta": red and blue high, green low).
export async function pictureStats(page, png) {
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bmp = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const c = new OffscreenCanvas(bmp.width, bmp.height);
    const g = c.getContext('2d');
    g.drawImage(bmp, 0, 0);
    const d = g.getImageData(0, 0, bmp.width, bmp.height).data;
    const colours = new Set();
    let magenta = 0;
    for (let i = 0; i < d.length; i += 4) {
      const r = d[i], gr = d[i + 1], b = d[i + 2];
      colours.add(((r >> 4) << 8) | ((gr >> 4) << 4) | (b >> 4));
      if (r > 120 && b > 120 && gr < 0.3 * Math.min(r, b)) ++magenta;
    }
    return { width: bmp.width, height: bmp.height, colours: colours.size, magenta };
  }, png.toString('base64'));
}

// The built page from a real HTTP server on 127.0.0.1 (a secure context with an origin of its own,
// which service workers and the leaderboard server's origin check need). close() stops it.
const pageTypes = { html: 'text/html; charset=utf-8', js: 'text/javascript', wasm: 'application/wasm',
                    webmanifest: 'application/manifest+json', png: 'image/png' };
export async function servePage() {
  const server = createServer((req, res) => {
    const url = new URL(req.url, 'http://x');
    const name = url.pathname === '/' ? 'index.html' : decodeURIComponent(url.pathname.slice(1));
    const file = path.join(pageDir, name);
    if (!file.startsWith(pageDir + path.sep) || !existsSync(file) || !statSync(file).isFile()) {
      res.writeHead(404);
      return res.end();
    }
    res.writeHead(200, { 'Content-Type': pageTypes[name.split('.').pop()] || 'application/octet-stream' });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  return { base: `http://127.0.0.1:${server.address().port}`, close: () => new Promise((ok) => server.close(ok)) };
}
