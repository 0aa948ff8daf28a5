// What the browser tests and the figures share: the page served on loopback, Debian's chromium
// (found on PATH) driven by playwright-core, the game's state hooks, PNG pixels.
import { spawn } from 'node:child_process';
import { accessSync, constants, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { delimiter, dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { inflateSync } from 'node:zlib';

export const here = dirname(fileURLToPath(import.meta.url));
export const SKIP = 77;  // CTest's SKIP_RETURN_CODE

// The chromium on PATH (PINPICK_CHROMIUM names another), or null.
export function findChromium() {
  if (process.env.PINPICK_CHROMIUM) return process.env.PINPICK_CHROMIUM;
  for (const dir of (process.env.PATH ?? '').split(delimiter)) {
    for (const name of ['chromium', 'chromium-browser']) {
      const file = join(dir, name);
      try {
        accessSync(file, constants.X_OK);
        return file;
      } catch {}
    }
  }
  return null;
}

// `node serve.mjs FOLDER 0` on 127.0.0.1; resolves to {url, stop}. It also stops when this
// process ends, however it ends.
// What every browser test begins with: chromium and playwright-core found (or the test skipped,
// or failed, as the suite reads it), a list of clean-ups run at the end and at the time limit,
// and check(), which logs each point that holds and throws at one that does not.
export async function beginTest(what, limitMs) {
  const chromium = findChromium();
  if (!chromium) {
    console.log('SKIPPED: no chromium on PATH (scripts/web.sh installs Debian\'s), so no browser test ran');
    process.exit(SKIP);
  }
  let playwright;
  try {
    playwright = await import('playwright-core');
  } catch {
    console.error('playwright-core is missing: npm ci in tests/web (scripts/web.sh does it)');
    process.exit(1);
  }
  const cleanups = [];
  const cleanUp = async () => {
    while (cleanups.length) await cleanups.pop()().catch(() => {});
  };
  const timer = setTimeout(async () => {
    console.error(`FAILED: the ${what} took longer than ${limitMs / 1000} s`);
    await cleanUp();
    process.exit(1);
  }, limitMs);
  const check = (ok, point) => {
    if (!ok) throw new Error(point);
    console.log(`ok - ${point}`);
  };
  return { chromium, playwright, cleanups, cleanUp, timer, check };
}

export function serve(folder) {
  return new Promise((resolve, reject) => {
    const child = spawn(process.execPath, [join(here, 'serve.mjs'), folder, '0', '--with-parent'],
                        { stdio: ['pipe', 'pipe', 'inherit'] });
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`the server stopped (${code}) before it listened`)));
    child.stdout.on('data', (chunk) => {
      out += chunk;
      const m = out.match(/at (http:\/\/127\.0\.0\.1:\d+\/)/);
      if (m) {
        child.removeAllListeners('exit');
        resolve({ url: m[1], stop: () => child.kill('SIGTERM') });
      }
    });
  });
}

// Headless chromium with a fresh profile of its own, removed again by close().
export async function launch(playwright, chromium, options = {}) {
  const profile = mkdtempSync(join(tmpdir(), 'pinpick-chromium-'));
  const context = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: chromium,
    headless: true,
    args: ['--headless', '--disable-gpu', '--disable-quic', '--no-first-run',
           '--disable-background-networking', '--disable-component-update', '--disable-sync'],
    viewport: { width: 540, height: 960 },
    deviceScaleFactor: 1,
    ...options,
  });
  return {
    context,
    close: async () => {
      await context.close().catch(() => {});
      rmSync(profile, { recursive: true, force: true });
    },
  };
}

// The game's hooks, from the test's side.
export async function state(page, component = 'GameManager') {
  return JSON.parse(await page.evaluate(
      (c) => window.Module && Module._pinpick_state ?
          Module.ccall('pinpick_state', 'string', ['string'], [c]) : 'null', component));
}

// Where an object stands on the page, in CSS pixels; null when it is not in the scene.
export async function point(page, name) {
  const f = JSON.parse(await page.evaluate(
      (n) => Module.ccall('pinpick_point', 'string', ['string'], [n]), name));
  if (!f) return null;
  const box = await page.locator('#canvas').boundingBox();
  return { x: box.x + f[0] * box.width, y: box.y + f[1] * box.height };
}

// Polls fn every animation frame (up to ms) until it returns something truthy.
export async function until(what, fn, ms = 20000) {
  const end = Date.now() + ms;
  for (;;) {
    const v = await fn();
    if (v) return v;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 16));
  }
}

// Presses a button where the player sees it, again until `done` says the press took.
export async function press(page, name, done, what = name) {
  await until(what, async () => {
    if (await done()) return true;
    const at = await point(page, name);
    if (at) await page.mouse.click(at.x, at.y);
    await page.waitForTimeout(250);
    return done();
  }, 30000);
}

// Loads the page; resolves to the milliseconds until its first frame was drawn.
export async function openGame(page, url) {
  await page.goto(url);
  await page.waitForFunction(() => window.Module && Module.pinpickFirstFrame !== undefined,
                             null, { timeout: 30000 });
  return page.evaluate(() => Module.pinpickFirstFrame);
}

// Picks every pin of the running lock while the needle is inside the zone, as a player does:
// touches on the dial, every third tap the space key; resolves to the state once the win is
// credited.
export async function winLock(page) {
  const dial = await point(page, 'zone');
  const start = await state(page);
  const inside = `(() => { const s = JSON.parse(Module.ccall('pinpick_state', 'string',
      ['string'], ['GameManager'])); return s.needleInside || s.rubys > ${start.rubys}; })()`;
  for (let taps = 0; ; ++taps) {
    if (taps > 30) throw new Error('the lock was not won with 30 taps');
    await page.waitForFunction(inside, null, { polling: 'raf', timeout: 20000 });
    const now = await state(page);
    if (now.rubys > start.rubys) return now;
    if (taps % 3 === 2) await page.keyboard.press('Space');
    else await page.touchscreen.tap(dial.x, dial.y);
    await until('the tap to count', async () => {
      const s = await state(page);
      return s.stat_klickedPins > now.stat_klickedPins || s.life < now.life || s.rubys > start.rubys;
    }, 5000);
  }
}

// --- PNG (8-bit, RGB or RGBA, not interlaced): what chromium and pinpick write ---------------
export function decodePng(buffer) {
  let at = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (at < buffer.length) {
    const length = buffer.readUInt32BE(at);
    const type = buffer.toString('latin1', at + 4, at + 8);
    const body = buffer.subarray(at + 8, at + 8 + length);
    if (type === 'IHDR') {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
      if (body[8] !== 8 || body[12] !== 0) throw new Error('not an 8-bit plain PNG');
      channels = { 2: 3, 6: 4 }[body[9]];
      if (!channels) throw new Error(`PNG colour type ${body[9]}`);
    } else if (type === 'IDAT') {
      idat.push(body);
    }
    at += 12 + length;
  }
  const raw = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const rgb = new Uint8Array(width * height * 3);
  const prev = new Uint8Array(stride), line = new Uint8Array(stride);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const src = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? line[x - channels] : 0;
      const b = prev[x];
      const c = x >= channels ? prev[x - channels] : 0;
      let p = src[x];
      if (filter === 1) p += a;
      else if (filter === 2) p += b;
      else if (filter === 3) p += (a + b) >> 1;
      else if (filter === 4) {
        const pa = Math.abs(b - c), pb = Math.abs(a - c), pc = Math.abs(a + b - 2 * c);
        p += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      line[x] = p & 255;
    }
    for (let x = 0; x < width; ++x)
      for (let k = 0; k < 3; ++k) rgb[(y * width + x) * 3 + k] = line[x * channels + k];
    prev.set(line);
  }
  return { width, height, rgb };
}
