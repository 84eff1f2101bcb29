// Figures of the page in headless Chromium (SwiftShader's WebGL): not a test (no timed
// assertions), a measurement to quote. Run after scripts/web --build-only:
//
//   node tests/web/bench.mjs [--runs N]
//
// - first frame: from the page's navigation to the game's first frame (its first trace line of
//   frame 1), the player's page from a cold cache, median of N loads;
// - frame time per screen: each screen's shipped QA script played in the page in real time (30
//   frames a second, every frame drawn, as a player sees it; a fast run queues many frames' GL
//   work and a capture's read-back then waits for all of it); the 50th and 99th percentile of one
//   step (input, the frame, drawing it), median over N runs (the frames with a QA capture in them
//   read the frame back and encode a PNG: they are among the slowest);
// - sizes: tuftwick.wasm and tuftwick.data, raw and gzip -9;
// - peak memory: the wasm heap after the whole game (it only grows) and the page's JS heap.
import { readFileSync, readdirSync, statSync } from 'node:fs';
import { gzipSync } from 'node:zlib';
import { join } from 'node:path';
import { PAGE, ROOT, launch, serve, startScene } from './harness.mjs';

const runs = Number(process.argv[process.argv.indexOf('--runs') + 1]) || 3;
const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const pct = (xs, q) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.ceil(q * s.length) - 1)];
};

const server = await serve();
const browser = await launch();

async function firstFrame() {
  const context = await browser.newContext({ viewport: { width: 390, height: 760 }, deviceScaleFactor: 2 });
  const page = await context.newPage();
  await page.addInitScript(() => {
    const log = console.log;
    console.log = function (line) {
      if (window.firstFrameMs === undefined && /"f":1,/.test(line)) window.firstFrameMs = performance.now();
      return log.apply(console, arguments);
    };
  });
  await page.goto(server.url + 'index.html?trace=console');
  await page.waitForFunction(() => window.firstFrameMs !== undefined, null, { timeout: 60000 });
  const ms = await page.evaluate(() => window.firstFrameMs);
  await context.close();
  return ms;
}

async function playScript(name, extra = '') {
  const text = readFileSync(join(ROOT, 'tests/qa', name), 'utf8');
  const scene = startScene(text);
  const context = await browser.newContext({ viewport: { width: 640, height: 960 } });
  const page = await context.newPage();
  await page.addInitScript(() => { window.Module = undefined; });
  await page.addInitScript(() => {
    // index.html makes Module; the step times are collected once it is there.
    // A QA capture writes its PNG into the data folder during a step: marked, so that step is
    // told apart from play.
    const t = setInterval(() => {
      if (window.Module) {
        const m = window.Module;
        m.frameTimes = [];
        const written = m.onDataFileWritten;
        m.onDataFileWritten = function (path) {
          if (/\.png$/.test(path)) m.frameTimes.push('capture');
          if (written) written(path);
        };
        clearInterval(t);
      }
    }, 0);
  });
  const query = [scene ? `scene=${scene}` : '', `script=qa/${name}`, 'data-dir=/data/bench', extra]
    .filter(Boolean).join('&');
  await page.goto(server.url + 'index.html?' + query);
  await page.waitForFunction(() => window.tuftwickExit !== undefined, null, { timeout: 900000, polling: 500 });
  const r = await page.evaluate(() => ({
    times: Module.frameTimes || [], heap: HEAP8.buffer.byteLength,
    js: performance.memory ? performance.memory.usedJSHeapSize : 0,
  }));
  await context.close();
  return r;
}

const first = [];
for (let i = 0; i < Math.max(5, runs); i++) first.push(await firstFrame());
console.log(`first frame after navigation: median ${median(first).toFixed(0)} ms (${first.map((x) => x.toFixed(0)).join(', ')})`);

for (const f of ['tuftwick.wasm', 'tuftwick.data', 'tuftwick.js']) {
  const bytes = readFileSync(join(PAGE, f));
  console.log(`${f}: ${(bytes.length / 1e6).toFixed(2)} MB, gzip -9 ${(gzipSync(bytes, { level: 9 }).length / 1e6).toFixed(2)} MB`);
}

const only = process.env.SCRIPTS ? process.env.SCRIPTS.split(',') : null;
const scripts = readdirSync(join(ROOT, 'tests/qa'))
  .filter((f) => f.endsWith('.qa') && f !== 'game.qa' && (!only || only.includes(f))).sort();
console.log('frame step per script (ms): p50 p99 max of the frames without a QA capture; the slowest capture frame; median of runs');
for (const name of scripts) {
  const p50 = [], p99 = [], max = [], cap = [];
  for (let i = 0; i < runs; i++) {
    const { times } = await playScript(name);
    const play = [], shots = [];
    times.forEach((t, i) => {
      if (typeof t === 'number') (times[i - 1] === 'capture' ? shots : play).push(t);
    });
    p50.push(pct(play, 0.5));
    p99.push(pct(play, 0.99));
    max.push(Math.max(...play));
    cap.push(shots.length ? Math.max(...shots) : 0);
  }
  console.log(`  ${name.padEnd(18)} ${median(p50).toFixed(1).padStart(6)} ${median(p99).toFixed(1).padStart(6)} ` +
    `${median(max).toFixed(1).padStart(7)} ${median(cap).toFixed(1).padStart(7)}`);
}
const whole = await playScript('game.qa', 'fast');
whole.times = whole.times.filter((t) => typeof t === 'number');
console.log(`whole game (game.qa, fast, ${whole.times.length} frames): wasm heap at the end ${(whole.heap / 1048576).toFixed(0)} MiB, ` +
  `JS heap ${(whole.js / 1048576).toFixed(0)} MiB`);
await browser.close();
await server.close();
