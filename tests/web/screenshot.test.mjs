// What the page shows is what the desktop draws: the main menu's frame 196 (title in, characters
// started) as a screenshot of the page's canvas, against the desktop's capture of the same frame.
// The two rasterisers (SwiftShader's WebGL, Mesa's GL) differ at some edges: a small tolerance.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { playInPage, playOnDesktop, servedPage } from './harness.mjs';

const live = servedPage();

/// Per-pixel differences of two PNGs (given as bytes), worked out in the page.
async function difference(page, a, b) {
  return page.evaluate(async ([a, b]) => {
    const pixels = async (base64) => {
      const img = new Image();
      img.src = 'data:image/png;base64,' + base64;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width;
      c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      return { w: img.width, h: img.height, data: g.getImageData(0, 0, img.width, img.height).data };
    };
    const [p, q] = [await pixels(a), await pixels(b)];
    if (p.w !== q.w || p.h !== q.h) return { size: [p.w, p.h, q.w, q.h] };
    let sum = 0, far = 0;
    for (let i = 0; i < p.data.length; i += 4) {
      let worst = 0;
      for (let k = 0; k < 3; k++) {
        const d = Math.abs(p.data[i + k] - q.data[i + k]);
        sum += d;
        worst = Math.max(worst, d);
      }
      if (worst > 16) far++;
    }
    const n = p.data.length / 4;
    return { size: [p.w, p.h], mean: sum / (n * 3), farShare: far / n };
  }, [a.toString('base64'), b.toString('base64')]);
}

test("a screenshot of the page matches the desktop's capture of the same frame", async () => {
  const dir = mkdtempSync(join(tmpdir(), 'tuftwick-web-shot-'));
  try {
    const script = join(dir, 'menu.qa');
    const capture = join(dir, 'menu-desktop.png');
    writeFileSync(script, `wait-scene MainMenu\nwait 3\ncapture ${capture}\n`);
    const desktop = playOnDesktop(['--script', script]);
    assert.equal(desktop.status, 0, desktop.stderr);
    const frame = JSON.parse(desktop.trace[desktop.trace.length - 1]).f;

    const context = await live.browser.newContext({ viewport: { width: 640, height: 960 }, deviceScaleFactor: 1 });
    try {
      const run = await playInPage(context, live.server.url, `frames=${frame}&fast&trace=console`);
      assert.equal(run.status, 0, run.other.join('\n'));
      const shot = await run.page.locator('#canvas').screenshot();
      writeFileSync(join(dir, 'menu-page.png'), shot);
      const d = await difference(run.page, shot, readFileSync(capture));
      assert.deepEqual(d.size, [640, 960]);
      assert.ok(d.mean < 1 && d.farShare < 0.001, `mean difference ${d.mean}, pixels far off ${d.farShare} (${dir})`);
    } finally {
      await context.close();
    }
  } finally {
    if (!process.env.KEEP) rmSync(dir, { recursive: true, force: true });
  }
});
