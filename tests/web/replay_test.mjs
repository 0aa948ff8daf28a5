// One deterministic game on every platform: node replay_test.mjs NODE_PINPICK_JS NATIVE_PINPICK
// SCRIPT runs the script with both, each in a fresh folder of its own under the same relative
// data folder name, and wants the same exit status and byte-identical output.
import { spawnSync } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const [nodeBuild, nativeBuild, script] = process.argv.slice(2).map((p) => resolve(p));
function run(command, args) {
  const cwd = mkdtempSync(join(tmpdir(), 'pinpick-replay-'));
  try {
    const r = spawnSync(command, [...args, 'script', script, '--data-dir', 'data', '--seed', '7'],
                        { cwd, encoding: 'buffer', timeout: 120000 });
    if (r.error) throw r.error;
    return r;
  } finally {
    rmSync(cwd, { recursive: true, force: true });
  }
}
const web = run(process.execPath, [nodeBuild]);
const native = run(nativeBuild, []);
let failed = false;
if (web.status !== native.status) {
  console.error(`exit status: Node ${web.status}, native ${native.status}`);
  failed = true;
}
if (native.status !== 0) console.error(`native stderr: ${native.stderr}`);
if (Buffer.compare(web.stdout, native.stdout) !== 0) {
  let at = 0;
  while (at < web.stdout.length && web.stdout[at] === native.stdout[at]) ++at;
  const context = (b) => JSON.stringify(b.subarray(Math.max(0, at - 80), at + 80).toString());
  console.error(`output differs at byte ${at}:\n  Node:   ${context(web.stdout)}\n  native: ${context(native.stdout)}`);
  failed = true;
}
if (failed) process.exit(1);
console.log(`the same ${native.stdout.length} bytes from both, exit status ${native.status}`);
