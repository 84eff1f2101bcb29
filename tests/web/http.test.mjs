// Feeds through the page's fetch, against a real server on 127.0.0.1 on another origin (another
// port): the engine's rules (status, cap, only http and https) as on the desktop, and the
// browser's own: a server that does not allow the page's origin (CORS) is refused.
import { after, before, test } from 'node:test';
import assert from 'node:assert/strict';
import { createServer } from 'node:http';
import { launch, playInPage, serve } from './harness.mjs';

let page, feeds, browser;
before(async () => {
  page = await serve();
  feeds = createServer((req, res) => {
    const cors = req.url.includes('cors') ? { 'Access-Control-Allow-Origin': '*' } : {};
    if (req.url.startsWith('/missing')) return res.writeHead(404, cors).end('no');
    if (req.url.startsWith('/huge')) return res.writeHead(200, cors).end(Buffer.alloc(5 << 20, 32));
    res.writeHead(200, { 'Content-Type': 'application/json', ...cors }).end('{"games":[]}');
  });
  await new Promise((ok) => feeds.listen(0, '127.0.0.1', ok));
  browser = await launch();
});
after(async () => {
  await browser?.close();
  await page?.close();
  await new Promise((ok) => feeds.close(ok));
});

const cases = [
  { path: '/feed?cors', ok: true, status: 200 },
  { path: '/missing?cors', ok: false, status: 404 },
  { path: '/huge?cors', ok: false, status: 200 },  // over the client's 4 MiB cap
  { path: '/feed', ok: false, status: 0 },         // the server does not allow the page's origin
];

for (const c of cases) {
  test(`the big-banner feed at ${c.path}: ok ${c.ok}, status ${c.status}`, async () => {
    const url = `http://127.0.0.1:${feeds.address().port}${c.path}`;
    const context = await browser.newContext({ viewport: { width: 640, height: 960 } });
    try {
      const run = await playInPage(context, page.url,
        `scene=Splash&feed-bigbanner=${encodeURIComponent(url)}&frames=150&trace=console`);
      const lines = run.trace.filter((l) => /"ev":"http","op":"response"/.test(l)).map((l) => JSON.parse(l));
      const mine = lines.find((r) => r.url === url);
      assert.ok(mine, `no response traced for ${url}: ${run.trace.filter((l) => /"http"/.test(l)).join('\n')}`);
      assert.equal(mine.ok, c.ok);
      assert.equal(mine.status, c.status);
    } finally {
      await context.close();
    }
  });
}

test('a feed address that is not http or https is refused at start (status 2), as on the desktop', async () => {
  const context = await browser.newContext({ viewport: { width: 640, height: 960 } });
  try {
    // The game's option refuses it at start (the desktop says the same, status 2).
    const run = await playInPage(context, page.url, 'scene=Splash&feed-bigbanner=file%3A%2F%2F%2Fetc%2Fpasswd&frames=5');
    assert.equal(run.status, 2);
    assert.equal(await run.page.evaluate(() => document.title.endsWith('(exit 2)')), true);
  } finally {
    await context.close();
  }
});
