// The page as a player meets it: a real finger on play, the sound switch kept across a reload,
// the game after its first visit with no network, the back button.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { openGame, playInPage, servedPage, tapDesign, waitForTrace } from './harness.mjs';

const PLAY = [320, 454];  // the main menu's play button (design points, origin bottom-left)
const SOUND = [580, 60];  // its sound switch
const PHONE = { viewport: { width: 390, height: 760 }, deviceScaleFactor: 2, hasTouch: true, isMobile: true };
const MENU_READY = /"ev":"scene","name":"MainMenu","phase":"entered"/;

const live = servedPage();

/// The main menu once its title has come in and play answers (about 1.5 s after its fade).
async function menu(context, query) {
  const game = await openGame(context, live.server.url, query);
  await waitForTrace(game.trace, MENU_READY);
  await game.page.waitForTimeout(2500);
  return game;
}

test('a touch on play is one finger and leads to the intro story', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    const before = trace.length;
    await tapDesign(page, ...PLAY);
    await waitForTrace(trace, /"ev":"scene","name":"GamePlaySceneIntro","phase":"entered"/, 30000);
    const touches = trace.slice(before).filter((l) => /"ev":"touch"/.test(l));
    assert.deepEqual(touches.map((l) => JSON.parse(l).phase), ['began', 'ended'], touches.join('\n'));
    const began = JSON.parse(touches[0]);
    assert.ok(Math.abs(began.x - PLAY[0]) <= 2 && Math.abs(began.y - PLAY[1]) <= 2, touches[0]);
    // The canvas keeps the game's 2:3 shape at the screen's density.
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height];
    });
    assert.deepEqual(size, [780, 1170, 390, 585]);
  } finally {
    await context.close();
  }
});

test('the sound switch is kept across a reload (the data folder on IndexedDB)', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    assert.match(trace.find((l) => /"ev":"music","op":"volume"/.test(l)), /"value":1/);
    await tapDesign(page, ...SOUND);
    await waitForTrace(trace, /"ev":"setting","key":"soundState","type":"bool","value":false/);
    // Reloading right after the write: the page's hiding writes the folder back.
    trace.length = 0;
    await page.reload();
    await waitForTrace(trace, MENU_READY);
    assert.match(trace.find((l) => /"ev":"music","op":"volume"/.test(l)), /"value":0/);
  } finally {
    await context.close();
  }
});

test('after a first visit the game plays with no network', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page } = await openGame(context, live.server.url);
    await page.evaluate(() => navigator.serviceWorker.ready);
    live.server.offline();
    try {
      const again = await openGame(context, live.server.url);
      await waitForTrace(again.trace, MENU_READY);
      assert.equal(await again.page.evaluate(() => window.tuftwickExit), undefined);
    } finally {
      live.server.online();
    }
  } finally {
    await context.close();
  }
});

test("the browser's back is the back key, and the page stays", async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    const url = page.url();
    const before = trace.length;
    await page.goBack();
    await waitForTrace(trace, /"ev":"key","name":"back"/, 10000, before);
    await page.waitForTimeout(300);
    assert.equal(trace.slice(before).filter((l) => /"ev":"key","name":"back"/.test(l)).length, 1,
      trace.slice(before).join('\n'));
    assert.equal(page.url(), url);
  } finally {
    await context.close();
  }
});

test('a hidden page is the application in the background, shown again it comes back', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    const show = (hidden) => page.evaluate((h) => {
      Object.defineProperty(document, 'visibilityState', { value: h ? 'hidden' : 'visible', configurable: true });
      document.dispatchEvent(new Event('visibilitychange'));
    }, hidden);
    await show(true);
    await waitForTrace(trace, /"ev":"app","op":"background"/, 10000);
    await show(false);
    await waitForTrace(trace, /"ev":"app","op":"foreground"/, 10000);
  } finally {
    await context.close();
  }
});

test("the dress-up's photo is offered to the parent as a PNG download beside the game", async () => {
  const context = await live.browser.newContext({ viewport: { width: 640, height: 960 }, acceptDownloads: true });
  try {
    // The shipped dress-up script takes the photo; its data folder is the page's saved one.
    const { page, status, other } = await playInPage(context, live.server.url,
      'scene=GamePlaySceneDressUp&script=qa/dressup.qa&data-dir=/data/tuftwick&fast&trace=console');
    assert.equal(status, 0, other.join('\n'));
    const link = page.locator('#photo');
    await link.waitFor({ state: 'visible', timeout: 10000 });
    const [download] = await Promise.all([page.waitForEvent('download'), link.click()]);
    assert.equal(download.suggestedFilename(), 'tuftwick-photo.png');
    const bytes = readFileSync(await download.path());
    assert.deepEqual([...bytes.subarray(0, 8)], [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]);
  } finally {
    await context.close();
  }
});

test('the canvas follows a rotation at 2:3 and touches land where they did', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    await page.setViewportSize({ width: 760, height: 390 });  // the phone turned on its side
    await page.waitForFunction(() => document.getElementById('canvas').width === 520);
    const size = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      return [c.width, c.height, c.getBoundingClientRect().width, c.getBoundingClientRect().height];
    });
    assert.deepEqual(size, [520, 780, 260, 390]);
    const before = trace.length;
    await tapDesign(page, ...PLAY);
    const began = JSON.parse(await waitForTrace(trace, /"ev":"touch","phase":"began"/, 10000, before));
    // Touches arrive in the canvas's CSS pixels: 1.5 design points each at this size.
    assert.ok(Math.abs(began.x - PLAY[0]) <= 3 && Math.abs(began.y - PLAY[1]) <= 3, JSON.stringify(began));
  } finally {
    await context.close();
  }
});

test('Escape and Backspace are the back keys, as on the desktop', async () => {
  const context = await live.browser.newContext(PHONE);
  try {
    const { page, trace } = await menu(context);
    const before = trace.length;
    await page.keyboard.press('Escape');
    await page.keyboard.press('Backspace');
    await waitForTrace(trace, /"ev":"key","name":"backspace"/, 10000, before);
    const keys = trace.slice(before).filter((l) => /"ev":"key"/.test(l)).map((l) => JSON.parse(l).name);
    assert.deepEqual(keys, ['back', 'backspace']);
  } finally {
    await context.close();
  }
});
