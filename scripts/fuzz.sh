#!/usr/bin/env bash
# Fuzzes the save file reader for a bounded time: scripts/fuzz.sh [SECONDS] (default 60).
# Builds nrbf_fuzz with clang in its own build folder (PINPICK_FUZZ_BUILD, default build-fuzz),
# seeds it with real save files written by mono's BinaryFormatter, and keeps the corpus there for
# the next run. Exits non-zero when the fuzzer finds a crash, a hang or a needless allocation;
# the input that did it is left in the build folder.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PINPICK_FUZZ_BUILD:-$root/build-fuzz}"

for tool in clang clang++ mcs mono; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPINPICK_FUZZ=ON -DPINPICK_TESTS=OFF \
  -DPINPICK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target nrbf_fuzz -j"$(nproc)"

# Seeds: saves of a new game and of a game in progress, and a file of every primitive type.
seeds="$build/fuzz-seeds"
mkdir -p "$seeds" "$build/fuzz-corpus"
mcs -nologo -out:"$seeds/Assembly-CSharp.exe" "$root/tests/peer/SaveDataPeer.cs" \
  "$root/tests/peer/SaveData.cs"
mono "$seeds/Assembly-CSharp.exe" write "$seeds/new.state" \
  true true false 1 0 0 0 0 0 0 0 5 0 0 0 0 0 0 1000000000
mono "$seeds/Assembly-CSharp.exe" write "$seeds/played.state" \
  true false true 3 17 12345 42 6 2 4 638512345678901234 23 99999 31 29 1001 77 3 1011010000
mono "$seeds/Assembly-CSharp.exe" probe "$seeds/probe.bin"
rm -f "$seeds/Assembly-CSharp.exe"

# No input of at most 4 KiB justifies a single allocation of a megabyte.
"$build/fuzz/nrbf_fuzz" -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=1 -timeout=5 \
  -artifact_prefix="$build/" -print_final_stats=1 "$build/fuzz-corpus" "$seeds"
