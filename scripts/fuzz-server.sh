#!/usr/bin/env bash
# Fuzzes the games server's request handling, with the record reader and the replay behind it,
# for a bounded time: scripts/fuzz-server.sh [SECONDS] (default 60). Builds server_fuzz and
# pinpick with clang in their own build folder (PINPICK_FUZZ_BUILD, default build-fuzz), seeds
# the fuzzer with requests of every route and a run record that the game itself recorded, and
# keeps the corpus there for the next run. Exits non-zero when the fuzzer finds a crash, a hang or
# a needless allocation; the input that did it is left in the build folder.
set -euo pipefail

seconds="${1:-60}"
root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="${PINPICK_FUZZ_BUILD:-$root/build-fuzz}"

for tool in clang clang++; do
  command -v "$tool" >/dev/null || { echo "fuzz-server.sh: $tool not found (scripts/install-deps.sh installs it)" >&2; exit 2; }
done

CC=clang CXX=clang++ cmake -S "$root" -B "$build" -DPINPICK_FUZZ=ON -DPINPICK_TESTS=OFF \
  -DPINPICK_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build" --target server_fuzz pinpick -j"$(nproc)"

# Seeds: the first byte of each is the request's flags (see fuzz/server_fuzz.cpp): bits 0-1 the
# method (GET, POST, OPTIONS, DELETE), 2-3 the content type (JSON, octet-stream, none, text),
# 4 the known player's token, 5 an allowed origin, 6 an Authorization line of its own, 7 this
# build's id put into a record. Then the target, a newline, and the body.
seeds="$build/server-fuzz-seeds"
corpus="$build/server-fuzz-corpus"
rm -rf "$seeds"
mkdir -p "$seeds" "$corpus"
seed() { printf "$1" > "$seeds/$2"; }
seed '\x01/v1/players\n{"name":"Mara"}' players
seed '\x10/v1/players/me\n' me
seed '\x00/v1/boards/pinpick.leaderboard.story_chest?period=week&top=3\n' board
seed '\x10/v1/boards/pinpick.leaderboard.infinity_chest.3?around=me&top=5\n' around
seed '\x11/v1/achievements/pinpick.achievement.welcome\n{}' unlock
seed '\x10/v1/achievements\n' achievements
seed '\x10/v1/runs/1\n' run
seed '\x00/v1/runs/1/record\n' record
seed '\x22/v1/runs\n' preflight
seed '\x00/health\n' health

# A record the game made: a story chest entered and left, as a script plays it.
play="$(mktemp -d)"
trap 'rm -rf "$play"' EXIT
printf 'frames 50\nclick AcceptContract\nclick startGame\nframes 40\nclick GoToChest\nframes 60\nclick leaveChestButton\nframes 5\n' > "$play/script"
"$build/pinpick" script "$play/script" --data-dir "$play/data" >/dev/null
{ printf '\x95/v1/runs\n'; cat "$play"/data/runs/*.pprn; } > "$seeds/post-run"

# No request of at most 64 KiB justifies a single allocation of 64 MB.
"$build/fuzz/server_fuzz" -max_total_time="$seconds" -max_len=65536 -malloc_limit_mb=64 -timeout=10 \
  -artifact_prefix="$build/" -print_final_stats=1 "$corpus" "$seeds"
