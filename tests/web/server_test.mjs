// The page on a real games server: node server_test.mjs PAGE_DIR NATIVE_PINPICK PINPICK_SERVER
// Serves the page on loopback and starts the native build's pinpick-server beside it, told the
// page's origin. In headless chromium the page (?games-server=URL) signs in on the service's
// sheet, which registers the player; an endless lock won with taps is replayed and ranked by the
// server, whose shared board shows it. Then the server is started again without the page's origin:
// the browser refuses its answers (CORS), the game plays on and the next run waits in the outbox,
// to be sent once the server names the origin again.
// Exits 77 (skipped) only when there is no chromium to run.
import { execFileSync, spawn } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { beginTest, launch, openGame, point, press, serve, state, until } from './browser.mjs';

const [pageDir, nativeBinary, serverBinary] = process.argv.slice(2).map((p) => resolve(p));
const kLimitMs = 280000;

const { chromium, playwright, cleanups, cleanUp, timer, check } = await beginTest('server test', kLimitMs);

const work = mkdtempSync(join(tmpdir(), 'pinpick-web-server-'));
cleanups.push(async () => rmSync(work, { recursive: true, force: true }));
let serverLog = '';

// pinpick-server on 127.0.0.1 (port 0: a free one), on the test's own data folder; resolves to
// {port, url, stop} once it listens.
function startServer(port, origins) {
  return new Promise((resolvePromise, reject) => {
    const args = ['--listen', `127.0.0.1:${port}`, '--data-dir', join(work, 'server'), '--workers', '2'];
    for (const o of origins) args.push('--allow-origin', o);
    const child = spawn(serverBinary, args, { stdio: ['ignore', 'pipe', 'pipe'] });
    let out = '';
    const onData = (chunk) => {
      serverLog += chunk;
      out += chunk;
      const m = out.match(/"event":"listening".*"port":(\d+)/);
      if (m) {
        out = '';
        child.removeAllListeners('exit');
        const stopped = new Promise((r) => child.on('exit', r));
        resolvePromise({ port: Number(m[1]), url: `http://127.0.0.1:${m[1]}`,
                         stop: async (signal = 'SIGTERM') => { child.kill(signal); await stopped; } });
      }
    };
    child.stdout.on('data', onData);
    child.stderr.on('data', onData);
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`pinpick-server stopped (${code}) before it listened`)));
  });
}

// The board's rows as anyone may read them, from outside the browser: "name:score".
async function board(url, id) {
  const r = await fetch(`${url}/v1/boards/${encodeURIComponent(id)}?period=all&top=10`);
  const page = await r.json();
  return page.rows.map((row) => `${row.name}:${row.score}`);
}

const games = (page) => state(page, 'GooglePlayManager');

// An endless lock: `pins` pins picked with taps while the needle is inside the zone, then taps
// outside it until the run is over; `picked` runs in between. Resolves once the run is over.
async function playEndless(page, pins, picked = async () => {}) {
  await press(page, 'GoToChest', async () => (await state(page))?.startChestButton?.active, 'PLAY');
  await press(page, 'startChestButton', async () => (await state(page))?.isPlaying, 'Start');
  const dial = await point(page, 'zone');
  const inside = (want) => `(() => { const s = JSON.parse(Module.ccall('pinpick_state', 'string',
      ['string'], ['GameManager'])); return !s.isPlaying || s.needleInside === ${want}; })()`;
  const start = await state(page);
  let count = 0;
  for (let taps = 0; taps < 60; ++taps) {
    const want = count < pins;
    await page.waitForFunction(inside(want), null, { polling: 'raf', timeout: 20000 });
    const now = await state(page);
    if (!now.isPlaying) break;
    await page.touchscreen.tap(dial.x, dial.y);
    await until('the tap to count', async () => {
      const s = await state(page);
      return !s.isPlaying || s.stat_klickedPins > now.stat_klickedPins || s.life < now.life ||
             s.stat_lostHearts > now.stat_lostHearts;
    }, 5000);
    const after = await state(page);
    if (want && after.stat_klickedPins - start.stat_klickedPins >= pins) await picked();
    count = after.stat_klickedPins - start.stat_klickedPins;
  }
  const end = await until('the run to end', async () => {
    const s = await state(page);
    return s && !s.isPlaying ? s : null;
  }, 30000);
  return { picked: count, end };
}

try {
  const site = await serve(pageDir);
  cleanups.push(async () => site.stop());
  const origin = new URL(site.url).origin;
  let server = await startServer(0, [origin]);
  // Killed at the end: asked to stop, it would wait for the browser's kept-alive connections.
  cleanups.push(async () => server.stop('SIGKILL'));
  const port = server.port;
  const pageUrl = `${site.url}?games-server=${encodeURIComponent(server.url)}`;

  const browser = await launch(playwright, chromium, { hasTouch: true });
  cleanups.push(browser.close);
  const page = browser.context.pages()[0] ?? await browser.context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  const consoleLines = [];
  page.on('console', (m) => consoleLines.push(m.text()));

  // A player past the consent who owns the infinity chest, played at difficulty 3.
  const save = join(work, 'save.state');
  execFileSync(nativeBinary, ['save', 'write', save], { input: JSON.stringify({
    contractAccept: true, wantGooglePlay: true, autoWin: false, version: 1, treeLevel: 0,
    rubys: 0, jewels: 0, difficultyLevel: 3, chestType: 1, chestLevel: 0, treeNextCollect: 0,
    lockLifeStoryChest: 5, stat_collectedCoins: 0, stat_chestsTotal: 0, stat_chestsOpened: 0,
    stat_klickedPins: 0, stat_lostHearts: 0, stat_shownVideos: 0,
    chestBought: [true, true, false, false, false, false, false, false, false, false] }) });
  await openGame(page, pageUrl);
  await page.evaluate(async (bytes) => {
    FS.writeFile('/data/save.state', new Uint8Array(bytes));
    Module.pinpickPersist();
    await Module.pinpickPersisted();
  }, Array.from(readFileSync(save)));
  await openGame(page, pageUrl);
  await until('the game scene', async () => (await state(page))?.scene === 1, 30000);
  const before = await games(page);
  check(before.server === server.url && before.player === null,
        `the page plays on ${before.server} (from its address), nobody signed in yet`);

  // The sheet registers the name it suggests.
  await press(page, 'Settings', async () => (await state(page, 'MenuManager'))?.Settings, 'Settings');
  await press(page, 'googlePlayButtons[0]', async () => (await point(page, 'signInContinue')) !== null,
              'Games account');
  await press(page, 'signInContinue', async () => (await games(page))?.player, 'Continue');
  const player = (await games(page)).player;
  check(true, `signed in on the games server as ${player}`);
  await page.keyboard.press('Escape');
  await until('the settings to close', async () => (await state(page, 'MenuManager'))?.Settings === false);

  // A won endless run: replayed and ranked by the server, and on its shared board.
  const first = await playEndless(page, 2);
  const ranked = await until('the run accepted', async () => {
    const g = await games(page);
    return g?.lastRun?.status === 'accepted' && g.outbox === 0 ? g : null;
  }, 60000);
  check(ranked.lastRun.score === first.picked,
        `the server replayed the run and accepted its score of ${ranked.lastRun.score} on ${ranked.lastRun.board}`);
  const rows = await board(server.url, ranked.lastRun.board);
  check(rows[0] === `${player}:${first.picked}`, `the shared board shows it: ${rows.join(', ')}`);

  // The same server, now not told the page's origin (from the last pin of the next run on, so
  // that the outbox's waits between tries stay short): the browser gives the page none of its
  // answers. The game plays on and keeps the run.
  // (Killed: a server asked to stop waits for the browser's kept-alive connections to time out.)
  const second = await playEndless(page, 3, async () => {
    await server.stop('SIGKILL');
    server = await startServer(port, []);
  });
  await page.waitForTimeout(4000);
  const waiting = await games(page);
  const preflight = await fetch(`${server.url}/v1/runs`, {
    method: 'OPTIONS', headers: { Origin: origin, 'Access-Control-Request-Method': 'POST' } });
  check(waiting.outbox === 1 && (await state(page))?.scene === 1 && preflight.status === 403 &&
        !preflight.headers.get('access-control-allow-origin'),
        `refused by the browser (a preflight from ${origin} is answered ${preflight.status}): the game plays on, the run of ${second.picked} waits in the outbox`);

  // The outbox is in the page's data folder: a reload finds the run still waiting.
  await page.evaluate(() => Module.pinpickPersisted());
  await openGame(page, pageUrl);
  const reloaded = await until('the game scene after the reload', async () => {
    const g = (await state(page))?.scene === 1 && await games(page);
    return g && g.player ? g : null;
  }, 30000);
  check(reloaded.outbox === 1, `after a reload the run still waits in the outbox, ${reloaded.player} signed in from the kept token`);

  // Told the origin again, the server gets the run from the outbox.
  await server.stop('SIGKILL');
  server = await startServer(port, [origin]);
  const sent = await until('the outbox to be sent', async () => {
    const g = await games(page);
    return g?.outbox === 0 && g.lastRun?.status === 'accepted' && g.lastRun.score === second.picked ? g : null;
  }, 120000);
  const after = await board(server.url, sent.lastRun.board);
  check(after[0] === `${player}:${Math.max(first.picked, second.picked)}`,
        `once the server names the origin the run is sent and counted: ${after.join(', ')}`);
  // The token is kept in the data folder and goes nowhere else: not to the page's console, not
  // into the server's log.
  const kept = await page.evaluate(() => FS.readFile('/data/games-server.json', { encoding: 'utf8' }));
  const token = kept.match(/"token"\s*:\s*"([^"]+)"/)?.[1];
  check(token && !consoleLines.some((l) => l.includes(token)) && !serverLog.includes(token),
        'the token is in games-server.json only: neither the console nor the server log holds it');
  check(errors.length === 0, `no error in the page${errors.length ? ': ' + errors.join('; ') : ''}`);
  clearTimeout(timer);
  await cleanUp();
  console.log('server test passed');
  process.exit(0);
} catch (e) {
  console.error(`FAILED: ${e.message}`);
  if (serverLog) console.error(`pinpick-server's log (last lines):\n${serverLog.split('\n').slice(-30).join('\n')}`);
  clearTimeout(timer);
  await cleanUp();
  process.exit(1);
}
