// The browser build's figures for the README, measured (never asserted in a test):
//   node tests/web/figures.mjs [PAGE_DIR] [SECONDS]     (build/web, 60)
// The download (each file of the page gzipped at level 9), the time to the first frame on
// loopback (5 fresh loads, fresh profiles), a minute of play in headless chromium with software
// GL (locks won, their payouts, the menu between them): frames over 25 ms, both as the time
// between frames and as the time of the frame's own step; and the tab's memory at the end.
import { readdirSync, readFileSync, statSync } from 'node:fs';
import { join, resolve } from 'node:path';
import { gzipSync } from 'node:zlib';
import { findChromium, launch, openGame, press, serve, state, until, winLock } from './browser.mjs';

const pageDir = resolve(process.argv[2] ?? 'build/web');
const seconds = Number(process.argv[3] ?? 60);
const playwright = await import('playwright-core');
const chromium = findChromium();
if (!chromium) throw new Error('no chromium on PATH');

let total = 0, totalGz = 0;
console.log('download (bytes, gzip -9):');
for (const name of readdirSync(pageDir).sort()) {
  const file = join(pageDir, name);
  if (!statSync(file).isFile()) continue;
  const bytes = readFileSync(file);
  const gz = gzipSync(bytes, { level: 9 }).length;
  total += bytes.length;
  totalGz += gz;
  console.log(`  ${name.padEnd(14)} ${String(bytes.length).padStart(9)} ${String(gz).padStart(9)}`);
}
console.log(`  ${'all'.padEnd(14)} ${String(total).padStart(9)} ${String(totalGz).padStart(9)}`);

const server = await serve(pageDir);
try {
  const firsts = [];
  for (let i = 0; i < 5; ++i) {
    const b = await launch(playwright, chromium, { deviceScaleFactor: Number(process.env.PINPICK_FIGURES_DPR ?? 2), hasTouch: true });
    const page = b.context.pages()[0] ?? await b.context.newPage();
    firsts.push(await openGame(page, server.url));
    await b.close();
  }
  firsts.sort((a, b) => a - b);
  console.log(`first frame (ms after navigation): median ${firsts[2].toFixed(0)}, ` +
              `all ${firsts.map((f) => f.toFixed(0)).join(' ')}`);

  const b = await launch(playwright, chromium, { deviceScaleFactor: Number(process.env.PINPICK_FIGURES_DPR ?? 2), hasTouch: true });
  const page = b.context.pages()[0] ?? await b.context.newPage();
  await openGame(page, server.url);
  await until('the consent panel', async () => (await state(page, 'LoadingScreen'))?.datenschutz?.active);
  await press(page, 'AcceptContract', async () => (await state(page, 'LoadingScreen'))?.contracAcceptTemp);
  await press(page, 'startGame', async () => (await state(page))?.scene === 1);
  await page.waitForTimeout(2000);
  const from = await page.evaluate(() => Module.pinpickFrames.length);
  const end = Date.now() + seconds * 1000;
  let locks = 0;
  while (Date.now() < end) {
    await press(page, 'GoToChest', async () => (await state(page))?.startChestButton?.active, 'PLAY');
    await press(page, 'startChestButton', async () => (await state(page))?.isPlaying, 'Start');
    const won = await winLock(page);
    await press(page, 'OpenChest', async () => (await state(page))?.isWon, 'Open chest');
    await until('the payout and the menu', async () => {
      const s = await state(page);
      return s && s.scene === 1 && !s.isWon && s.rubys === won.rubys && s.rubyDisplay === String(won.rubys);
    }, 60000);
    ++locks;
    await page.waitForTimeout(1500);
  }
  const frames = await page.evaluate((n) => Module.pinpickFrames.slice(n), from);
  const gaps = frames.slice(1).map((f, i) => f[0] - frames[i][0]);
  const steps = frames.map((f) => f[1]);
  const over = (list) => list.filter((ms) => ms > 25).length;
  const pct = (list, p) => [...list].sort((x, y) => x - y)[Math.floor(p * (list.length - 1))];
  console.log(`play: ${locks} locks won and paid out in ${seconds} s, ${frames.length} frames`);
  console.log(`  time between frames: ${over(gaps)} over 25 ms, median ${pct(gaps, 0.5).toFixed(1)} ms, ` +
              `99th percentile ${pct(gaps, 0.99).toFixed(1)} ms, longest ${Math.max(...gaps).toFixed(1)} ms`);
  console.log(`  the frame's step (game, drawing, presenting): ${over(steps)} over 25 ms, median ` +
              `${pct(steps, 0.5).toFixed(1)} ms, longest ${Math.max(...steps).toFixed(1)} ms`);

  const cdp = await b.context.newCDPSession(page);
  await cdp.send('Performance.enable');
  const metrics = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics
                                         .map((m) => [m.name, m.value]));
  const wasm = await page.evaluate(() => Module.HEAP8.length);
  const mib = (v) => (v / 1048576).toFixed(1);
  console.log(`memory: wasm heap ${mib(wasm)} MiB, JavaScript heap ${mib(metrics.JSHeapUsedSize)} MiB ` +
              `used of ${mib(metrics.JSHeapTotalSize)} MiB`);
  await b.close();
} finally {
  server.stop();
}
