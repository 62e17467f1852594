// The floor under the page's frame in this browser: a canvas of the same size that only clears its
// WebGL 2 context every animation frame (optionally drawing N full-screen quads), traced like the
// game (trace_frame.mjs): what the GPU process and the compositor spend on a frame with no game in it.
//   node floor_frame.mjs [--width W --height H] [--quads N] [--small] [--alpha] [--seconds S]
import { launch, phoneContext } from './harness.mjs';

const opt = (name, def) => {
  const i = process.argv.indexOf(name);
  return i > 0 ? process.argv[i + 1] : def;
};
const width = Number(opt('--width', '540')), height = Number(opt('--height', '960'));
const quads = Number(opt('--quads', '0')), seconds = Number(opt('--seconds', '3'));
const alpha = process.argv.includes('--alpha');
const small = process.argv.includes('--small');  // each quad a speck instead of the whole canvas
const browser = await launch(['--disable-gpu-compositing']);
try {
  const context = await phoneContext(browser, { width, height });
  const page = await context.newPage();
  await page.setContent('<html><body style="margin:0;background:#000"><canvas id="c" style="width:100vw;height:100vh;display:block"></canvas></body></html>');
  await page.evaluate(([w, h, n, a, k]) => {
    const c = document.getElementById('c');
    c.width = w;
    c.height = h;
    const gl = c.getContext('webgl2', { alpha: a, depth: true, antialias: false, stencil: false });
    const vs = gl.createShader(gl.VERTEX_SHADER);
    gl.shaderSource(vs, '#version 300 es\nvoid main(){vec2 p=vec2(gl_VertexID&1,gl_VertexID>>1)*4.0-1.0;gl_Position=vec4(p*' + (k ? '0.01' : '1.0') + ',0,1);}');
    gl.compileShader(vs);
    const fs = gl.createShader(gl.FRAGMENT_SHADER);
    gl.shaderSource(fs, '#version 300 es\nprecision mediump float;uniform float t;out vec4 o;void main(){o=vec4(fract(t),0.5,0.2,1);}');
    gl.compileShader(fs);
    const p = gl.createProgram();
    gl.attachShader(p, vs);
    gl.attachShader(p, fs);
    gl.linkProgram(p);
    gl.useProgram(p);
    const t = gl.getUniformLocation(p, 't');
    window.frames_ = 0;
    const tick = (ms) => {
      gl.clearColor(0.1, 0.1, 0.2, 1);
      gl.clear(gl.COLOR_BUFFER_BIT | gl.DEPTH_BUFFER_BIT);
      for (let i = 0; i < n; ++i) {
        gl.uniform1f(t, ms / 1000 + i);
        gl.drawArrays(gl.TRIANGLES, 0, 3);
      }
      ++window.frames_;
      requestAnimationFrame(tick);
    };
    requestAnimationFrame(tick);
  }, [width, height, quads, alpha, small]);
  await new Promise((r) => setTimeout(r, 1000));
  await browser.startTracing(page, { categories: ['toplevel', 'gpu', 'cc', 'viz'] });
  const f0 = await page.evaluate(() => window.frames_);
  await new Promise((r) => setTimeout(r, seconds * 1000));
  const frames = (await page.evaluate(() => window.frames_)) - f0;
  const events = JSON.parse((await browser.stopTracing()).toString()).traceEvents;
  const threads = {};
  for (const e of events) if (e.ph === 'M' && e.name === 'thread_name') threads[`${e.pid}:${e.tid}`] = e.args.name;
  const ms = (thread, name) => events.filter((e) => e.ph === 'X' && e.name === name && threads[`${e.pid}:${e.tid}`] === thread)
    .reduce((n, e) => n + e.dur, 0) / 1000 / frames;
  console.log(`${width}x${height}, ${quads} ${small ? 'speck' : 'full-screen'} quads${alpha ? ', alpha' : ''}: ${(frames / seconds).toFixed(1)} fps; ms a frame: ` +
              `GPU process WebGL ${ms('CrGpuMain', 'WebGL').toFixed(2)}, renderer waiting in ReadPixels ${ms('CrRendererMain', 'GLES2::ReadPixels').toFixed(2)}, ` +
              `compositor drawing ${ms('VizCompositorThread', 'SoftwareRenderer::DoDrawQuad').toFixed(2)}`);
  await context.close();
} finally {
  await browser.close();
}
