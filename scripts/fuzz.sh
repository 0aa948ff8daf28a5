#!/usr/bin/env bash
# Fuzzes the readers of outside files for a bounded time each:
#   scripts/fuzz.sh [SECONDS] [save|runs|all]      (default 60 seconds, all)
# save: the save file reader (nrbf_fuzz), seeded with real save files written by mono's
# BinaryFormatter; runs: the run record reader (run_record_fuzz), seeded with records of the kinds
# the game writes. Builds with clang in its own build folder (PINPICK_FUZZ_BUILD, default
# build-fuzz) and keeps each corpus there for the next run. Exits non-zero when the fuzzer finds a
# crash, a hang or a needless allocation; the input that did it is left in the build folder.
set -euo pipefail

seconds="${1:-60}"
which="${2:-all}"
case "$which" in save|runs|all) ;; *) echo "fuzz.sh: fuzz save, runs or all, not $which" >&2; exit 2 ;; esac
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PINPICK_FUZZ_BUILD:-$root/build-fuzz}"

for tool in clang clang++ mcs mono; do
  command -v "$tool" >/dev/null || { echo "fuzz.sh: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPINPICK_FUZZ=ON -DPINPICK_TESTS=OFF \
  -DPINPICK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target nrbf_fuzz run_record_fuzz run_record_seeds -j"$(nproc)"

if [ "$which" != save ]; then
  run_seeds="$build/run-record-seeds"
  mkdir -p "$run_seeds" "$build/run-record-corpus"
  "$build/fuzz/run_record_seeds" "$run_seeds"
  # A record is at most 1 MiB; no input of at most 4 KiB justifies a megabyte at once.
  "$build/fuzz/run_record_fuzz" -max_total_time="$seconds" -max_len=4096 -malloc_limit_mb=1 \
    -timeout=5 -artifact_prefix="$build/" -print_final_stats=1 "$build/run-record-corpus" "$run_seeds"
fi
[ "$which" = runs ] && exit 0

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
