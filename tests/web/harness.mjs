// What the browser tests share: a static server for build/web/ on 127.0.0.1 (the way any static
// host serves it), Debian's chromium headless through playwright-core, and the desktop binary to
// compare with.
import { chromium } from 'playwright-core';
import { after, before } from 'node:test';
import { execFileSync, spawnSync } from 'node:child_process';
import { createServer } from 'node:http';
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, normalize, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = resolve(dirname(fileURLToPath(import.meta.url)), '../..');
export const PAGE = process.env.TUFTWICK_WEB_DIR || join(ROOT, 'build/web');
export const DESKTOP = process.env.TUFTWICK_DESKTOP_BIN || join(ROOT, 'build/release/tuftwick');
export const ASSETS = process.env.TUFTWICK_DESKTOP_ASSETS || join(ROOT, 'build/release/assets');

const TYPES = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream', '.png': 'image/png', '.webmanifest': 'application/manifest+json',
  '.qa': 'text/plain', '.json': 'application/json',
};

/// Serves `dir` on 127.0.0.1 (a free port); `offline()` makes every request fail as with no
/// network, `online()` serves again.
export async function serve(dir = PAGE) {
  let down = false;
  let requests = 0;
  const server = createServer((req, res) => {
    requests++;
    if (down) {
      req.socket.destroy();
      return;
    }
    const path = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    let file = normalize(join(dir, path));
    if (!file.startsWith(dir)) {
      res.writeHead(403).end();
      return;
    }
    if (existsSync(file) && statSync(file).isDirectory()) file = join(file, 'index.html');
    if (!existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': TYPES[extname(file)] || 'application/octet-stream', 'Cache-Control': 'no-cache' });
    res.end(readFileSync(file));
  });
  await new Promise((ok) => server.listen(0, '127.0.0.1', ok));
  const url = `http://127.0.0.1:${server.address().port}/`;
  return {
    url,
    offline() { down = true; },
    online() { down = false; },
    requests() { return requests; },
    close() { return new Promise((ok) => { server.closeAllConnections?.(); server.close(ok); }); },
  };
}

/// Debian's chromium, found on PATH or named by CHROMIUM.
export function chromiumPath() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const p = join(dir, name);
      if (existsSync(p)) return p;
    }
  }
  throw new Error('no chromium on PATH (apt-get install chromium, or set CHROMIUM)');
}

export async function launch() {
  return chromium.launch({
    executablePath: chromiumPath(),
    headless: true,
    args: ['--use-angle=swiftshader', '--enable-unsafe-swiftshader', '--ignore-gpu-blocklist',
      '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
      '--disable-quic', '--autoplay-policy=user-gesture-required'],
  });
}

/// The page served and a browser for one test file: both started before its tests and closed
/// after them. Read `.server` and `.browser` inside the tests (they are set once `before` ran).
export function servedPage() {
  const live = {};
  before(async () => {
    live.server = await serve();
    live.browser = await launch();
  });
  after(async () => {
    await live.browser?.close();
    await live.server?.close();
  });
  return live;
}

/// Opens the page with `query` (the game's options) and waits for the run to end; the trace
/// lines the page wrote to the console, the exit status and the other console lines.
export async function playInPage(context, base, query, { timeoutMs = 600000 } = {}) {
  const page = await context.newPage();
  const trace = [], other = [];
  page.on('console', (m) => {
    const t = m.text();
    if (m.type() === 'log' && t.startsWith('{')) trace.push(t);
    else other.push(`${m.type()}: ${t}`);
  });
  page.on("pageerror", (e) => other.push(`pageerror: ${e.stack || e.message}`));
  await page.goto(base + 'index.html?' + query);
  await page.waitForFunction(() => window.tuftwickExit !== undefined, null, { timeout: timeoutMs, polling: 200 });
  const status = await page.evaluate(() => window.tuftwickExit);
  return { page, trace, other, status };
}

/// The desktop binary's trace of the same run (headless, a fresh data folder).
export function playOnDesktop(args) {
  const data = mkdtempSync(join(tmpdir(), 'tuftwick-web-test-'));
  try {
    const r = spawnSync(DESKTOP, ['--headless', '--assets', ASSETS, '--data-dir', data, '--trace', '-', ...args], {
      encoding: 'utf8', env: { ...process.env, SDL_VIDEODRIVER: 'offscreen', SDL_AUDIODRIVER: 'dummy' },
      maxBuffer: 1 << 28,
    });
    return { status: r.status, trace: r.stdout.split('\n').filter((l) => l.startsWith('{')), stderr: r.stderr, data };
  } catch (e) {
    rmSync(data, { recursive: true, force: true });
    throw e;
  }
}

/// A trace without the lines that name the platform (log lines), for comparing two platforms.
export function comparable(trace) {
  return trace.filter((l) => !/"ev":"log"/.test(l.slice(0, 40)));
}

export function git(...args) { return execFileSync('git', args, { cwd: ROOT, encoding: 'utf8' }); }

/// The screen a shipped script starts on: its "# Run:" line's --scene, else its first wait-scene
/// unless that is the splash (as scripts/qa-snapshot plays them).
export function startScene(text) {
  const run = /^#\s*Run:(.*)$/m.exec(text);
  if (run) {
    const named = /--scene\s+(\S+)/.exec(run[1]);
    return named ? named[1] : null;
  }
  const first = /^\s*wait-scene\s+(\S+)/m.exec(text);
  return first && first[1] !== 'Splash' ? first[1] : null;
}

/// A touch on the canvas at a point of the game's 640 x 960 design (origin bottom-left, as the
/// trace's touch lines give it), as a real finger: playwright's touchscreen (touchstart, touchend).
export async function tapDesign(page, x, y) {
  const r = await page.evaluate(() => {
    const b = document.getElementById('canvas').getBoundingClientRect();
    return { left: b.left, top: b.top, width: b.width, height: b.height };
  });
  await page.touchscreen.tap(r.left + (x * r.width) / 640, r.top + ((960 - y) * r.height) / 960);
}

/// Waits until the page's trace (collected in `trace`) has a line matching `re`, at index `from`
/// or later; returns it.
export async function waitForTrace(trace, re, timeoutMs = 60000, from = 0) {
  const end = Date.now() + timeoutMs;
  for (;;) {
    const hit = trace.slice(from).find((l) => re.test(l));
    if (hit) return hit;
    if (Date.now() > end) throw new Error(`no trace line matched ${re} in ${timeoutMs} ms (last: ${trace.slice(-3).join(' | ')})`);
    await new Promise((ok) => setTimeout(ok, 100));
  }
}

/// Opens the page as a player would (no script) and collects its trace.
export async function openGame(context, base, query = 'trace=console') {
  const page = await context.newPage();
  const trace = [];
  const other = [];
  page.on('console', (m) => (m.type() === 'log' && m.text().startsWith('{') ? trace : other).push(m.text()));
  page.on('pageerror', (e) => other.push(`pageerror: ${e.stack || e.message}`));
  await page.goto(base + 'index.html?' + query);
  return { page, trace, other };
}
