// The game in a real browser: node browser_test.mjs PAGE_DIR NATIVE_PINPICK
// Serves the page on loopback, drives Debian's headless chromium through playwright-core: the
// first frame, consent, a lock won with taps where the needle is, the coins counted, a reload
// that finds them saved, the menu against the native build's screenshot of the same save, a
// hidden tab that stands still, a second tab refused, the privacy page in a tab of its own, the
// back gesture as the back key, and a browser that keeps no data told as such.
// Exits 77 (skipped) only when there is no chromium to run; every run ends within its time
// limit and leaves no server or browser behind.
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync, writeFileSync, mkdirSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { beginTest, decodePng, launch, openGame, point, press, serve, state, until, winLock }
  from './browser.mjs';

const [pageDir, nativeBinary] = process.argv.slice(2).map((p) => resolve(p));
const kLimitMs = 240000;

const { chromium, playwright, cleanups, cleanUp, timer, check } = await beginTest('browser test', kLimitMs);

try {
  const server = await serve(pageDir);
  cleanups.push(async () => server.stop());
  // At a phone's pixel ratio: the canvas has 1080x1920 pixels, the native screenshot's size.
  const browser = await launch(playwright, chromium, { hasTouch: true, deviceScaleFactor: 2 });
  cleanups.push(browser.close);
  const page = browser.context.pages()[0] ?? await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));

  const firstFrameMs = await openGame(page, server.url);
  check(true, `first frame drawn, ${Math.round(firstFrameMs)} ms after the page was asked for`);

  // The privacy page opens in a tab of its own, beside the game.
  await until('the consent panel', async () => (await state(page, 'LoadingScreen'))?.datenschutz?.active);
  const opened = browser.context.waitForEvent('page', { timeout: 15000 });
  const privacy = await point(page, 'OpenDatenschutz');
  await page.mouse.click(privacy.x, privacy.y);
  const pageTab = await opened;
  await pageTab.waitForLoadState();
  check(pageTab.url() === new URL('privacy.html', server.url).href, 'the privacy policy opens in a new tab');
  await pageTab.close();

  await press(page, 'AcceptContract', async () => (await state(page, 'LoadingScreen'))?.contracAcceptTemp,
              'the consent box');
  await press(page, 'startGame', async () => (await state(page))?.scene === 1, 'Play on the consent panel');
  check(true, 'consent given: the game scene runs');

  // A second tab on the same site shares the data folder: it does not start.
  const second = await browser.context.newPage();
  await second.goto(server.url);
  await second.waitForFunction(() => document.getElementById('message').style.display === 'block',
                               null, { timeout: 15000 });
  const said = await second.textContent('#message');
  check(/open in another tab/.test(said) && !(await second.evaluate(() => !!window.Module)),
        `a second tab says "${said}" and runs no game`);
  await second.close();

  // The browser's back gesture closes the open panel, as the back key, and the page stays.
  await press(page, 'Settings', async () => (await state(page, 'MenuManager'))?.Settings, 'Settings');
  await page.goBack({ timeout: 5000 }).catch(() => {});
  await until('the back gesture to close the settings',
              async () => (await state(page, 'MenuManager'))?.Settings === false, 5000);
  check(page.url() === server.url, 'the back gesture closes the settings and the game stays');
  await press(page, 'Settings', async () => (await state(page, 'MenuManager'))?.Settings, 'Settings');
  await page.keyboard.press('Escape');
  await until('Escape to close the settings',
              async () => (await state(page, 'MenuManager'))?.Settings === false, 5000);
  check(true, 'Escape closes the settings');

  // Into the story chest and its lock.
  await press(page, 'GoToChest', async () => (await state(page))?.startChestButton?.active, 'PLAY');
  await press(page, 'startChestButton', async () => (await state(page))?.isPlaying, 'Start');

  // A hidden tab stands still: the lock's clock does not run while it is away.
  const before = (await state(page)).timeForChest;
  await page.evaluate(() => {
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(1500);
  const away = (await state(page)).timeForChest;
  await page.evaluate(() => {
    delete document.hidden;
    delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  });
  await page.waitForTimeout(300);
  const back = (await state(page)).timeForChest;
  check(before - away < 0.1 && away - back > 0 && away - back < 1,
        `a hidden tab stands still (the lock's time ${before} -> ${away} hidden 1.5 s -> ${back})`);

  // Every pin with a tap (a touch) while the needle is inside the zone.
  const won = await winLock(page);
  // A tap that comes late on a loaded machine may miss; taps that missed as a rule would not win.
  const misses = 5 - won.life;
  check(misses <= 1, `the lock is won with touches and the space key, ${misses} missed (${won.rubys} coins now)`);

  await press(page, 'OpenChest', async () => (await state(page))?.isWon, 'Open chest');
  const counted = await until('the coins counted', async () => {
    const s = await state(page);
    return s && s.rubyDisplay === String(won.rubys) ? s : null;
  }, 30000);
  check(true, `the coins fly into the counter: it shows ${counted.rubyDisplay}`);

  // The save reaches IndexedDB; a reload finds it.
  await until('the menu after the payout', async () => (await state(page))?.isWon === false, 30000);
  await page.evaluate(() => Module.pinpickPersisted());
  const saved = Buffer.from(await page.evaluate(() => Array.from(FS.readFile('/data/save.state'))));
  await openGame(page, server.url);
  const reloaded = await until('the game scene after the reload', async () => {
    const s = await state(page);
    return s?.scene === 1 ? s : null;
  }, 30000);
  check(reloaded.rubys === won.rubys, `after a reload the save has the coins (${reloaded.rubys})`);
  check(errors.length === 0, `no error in the page${errors.length ? ': ' + errors.join('; ') : ''}`);

  // The menu against the native build's headless screenshot of the same save.
  const work = mkdtempSync(join(tmpdir(), 'pinpick-native-'));
  cleanups.push(async () => rmSync(work, { recursive: true, force: true }));
  mkdirSync(join(work, 'data'));
  writeFileSync(join(work, 'data', 'save.state'), saved);
  writeFileSync(join(work, 'menu.script'), 'frames 240\nscreenshot menu.png\n');
  execFileSync(nativeBinary, ['script', 'menu.script', '--data-dir', 'data'], { cwd: work });
  const native = decodePng(readFileSync(join(work, 'menu.png')));
  await until('the menu to settle', async () => (await state(page, 'MenuManager')) !== null);
  await page.waitForTimeout(2500);
  const shotPng = await page.locator('#canvas').screenshot();
  const shot = decodePng(shotPng);
  // PINPICK_BROWSER_SHOTS=DIR keeps both pictures, to look at.
  if (process.env.PINPICK_BROWSER_SHOTS) {
    writeFileSync(join(process.env.PINPICK_BROWSER_SHOTS, 'browser-menu.png'), shotPng);
    writeFileSync(join(process.env.PINPICK_BROWSER_SHOTS, 'native-menu.png'),
                  readFileSync(join(work, 'menu.png')));
  }
  check(shot.width === native.width && shot.height === native.height,
        `the browser's menu is ${shot.width}x${shot.height} as the native ${native.width}x${native.height}`);
  // Per pixel the smallest difference (largest of its channels) to a native pixel at most 3
  // pixels away: the menu's idle motion (the chest's bob, the stars' twinkle) is not in step
  // between the two, and GL and the software renderer round edges apart.
  const near = 3, w = shot.width, h = shot.height;
  let off = 0, sum = 0;
  for (let y = 0; y < h; ++y) {
    for (let x = 0; x < w; ++x) {
      const i = (y * w + x) * 3;
      let best = 255;
      for (let yy = Math.max(0, y - near); yy <= Math.min(h - 1, y + near) && best > 0; ++yy) {
        for (let xx = Math.max(0, x - near); xx <= Math.min(w - 1, x + near); ++xx) {
          const j = (yy * w + xx) * 3;
          const d = Math.max(Math.abs(shot.rgb[i] - native.rgb[j]),
                             Math.abs(shot.rgb[i + 1] - native.rgb[j + 1]),
                             Math.abs(shot.rgb[i + 2] - native.rgb[j + 2]));
          if (d < best) best = d;
        }
      }
      sum += best;
      if (best > 40) ++off;
    }
  }
  const offShare = off / (w * h), mean = sum / (w * h);
  check(offShare < 0.025 && mean < 5,
        `the menu looks as the native one: ${(100 * offShare).toFixed(2)}% of pixels differ by more than 40, mean difference ${mean.toFixed(2)}`);

  // A browser that keeps no data for the page: the game plays, and says it will not be saved.
  const noStorage = await launch(playwright, chromium);
  cleanups.push(noStorage.close);
  const bare = noStorage.context.pages()[0] ?? await noStorage.context.newPage();
  await bare.addInitScript(() => {
    IDBFactory.prototype.open = () => { throw new DOMException('no storage here', 'SecurityError'); };
  });
  await openGame(bare, server.url);
  const told = await until('the notice', async () => (await state(bare, 'NoticeBox'))?.text, 15000);
  check(/will not be saved/.test(told), `without the browser's storage the player reads "${told}"`);
  clearTimeout(timer);
  await cleanUp();
  console.log('browser test passed');
  process.exit(0);
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  clearTimeout(timer);
  await cleanUp();
  process.exit(1);
}
