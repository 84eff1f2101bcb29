// Every shipped QA script played in the page traces what it traces on the desktop, line for line,
// apart from log lines (which may name the platform).
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { ROOT, comparable, playInPage, playOnDesktop, servedPage, startScene } from './harness.mjs';

const live = servedPage();

const scripts = readdirSync(join(ROOT, 'tests/qa')).filter((f) => f.endsWith('.qa')).sort();

for (const name of scripts) {
  test(`${name} traces in the page as on the desktop`, async () => {
    const text = readFileSync(join(ROOT, 'tests/qa', name), 'utf8');
    const scene = startScene(text);
    const desktop = playOnDesktop([...(scene ? ['--scene', scene] : []), '--script', join(ROOT, 'tests/qa', name)]);
    assert.equal(desktop.status, 0, `the desktop run failed: ${desktop.stderr}`);

    const context = await live.browser.newContext({ viewport: { width: 640, height: 960 } });
    try {
      const query = [scene ? `scene=${scene}` : '', `script=qa/${name}`, 'trace=console', 'fast', 'headless']
        .filter(Boolean).join('&');
      const web = await playInPage(context, live.server.url, query);
      assert.equal(web.status, 0, `the page's run failed: ${web.other.slice(-5).join('\n')}`);
      const want = comparable(desktop.trace), got = comparable(web.trace);
      const first = want.findIndex((line, i) => got[i] !== line);
      assert.ok(first < 0 && got.length === want.length,
        `traces differ at line ${first < 0 ? want.length : first + 1} of ${want.length}:\n` +
        `  desktop: ${want[first]}\n  page:    ${got[first]}`);
    } finally {
      await context.close();
    }
  });
}
