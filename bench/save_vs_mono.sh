#!/usr/bin/env bash
# Save round trips in memory, side by side in one run: pinpick's codec (BM_SaveEncodeDecode) and
# mono's BinaryFormatter (save_round_trip.cs, built here with mcs), the same record, the same
# number of round trips, mono warmed up first. Prints both times and the ratio.
#
#   bench/save_vs_mono.sh [BUILD_DIR] [ROUND_TRIPS] [MONO_WARMUP]
#   defaults: build/release, 100000, 20000
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build/release}
rounds=${2:-100000}
warmup=${3:-20000}
bench="$build/bench/pinpick_bench"

if [ ! -x "$bench" ]; then
  echo "no $bench: build the release preset first" >&2
  exit 1
fi
if ! command -v mcs >/dev/null || ! command -v mono >/dev/null; then
  echo "mcs and mono not found: scripts/install-deps.sh installs them (mono-mcs, mono-runtime)" >&2
  exit 1
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
# Named so that the library record carries the game's default library name: the same bytes.
mcs -nologo -optimize+ -out:"$tmp/Assembly-CSharp.exe" "$here/save_round_trip.cs" \
  "$here/../tests/peer/SaveData.cs"
read -r mono_rounds mono_ns mono_bytes < <(mono "$tmp/Assembly-CSharp.exe" "$rounds" "$warmup")

PINPICK_SAVE_ROUND_TRIPS=$rounds "$bench" --benchmark_filter='^BM_SaveEncodeDecode/round_trips' \
  --benchmark_format=csv >"$tmp/ours.csv" 2>/dev/null
# Columns by name: name, iterations, real_time, ..., then the counters.
read -r our_rounds our_ns our_bytes our_allocs < <(awk -F, '
  NR == 1 { for (i = 1; i <= NF; i++) col[$i] = i; next }
  /round_trips/ { print $col["iterations"], $col["real_time"], $col["\"file_bytes\""], $col["\"allocs_per_round_trip\""] }
' "$tmp/ours.csv")

if [ "${our_rounds:-}" != "$mono_rounds" ] || [ "${our_bytes%.*}" != "$mono_bytes" ]; then
  echo "the two runs differ: pinpick ${our_rounds:-?} round trips of ${our_bytes:-?} bytes," \
    "mono $mono_rounds of $mono_bytes" >&2
  exit 1
fi

awk -v r="$mono_rounds" -v b="$mono_bytes" -v m="$mono_ns" -v o="$our_ns" -v a="$our_allocs" 'BEGIN {
  printf "record: %d bytes; %d round trips each (encode, then decode, in memory)\n", b, r
  printf "mono BinaryFormatter: %10.1f ns per round trip\n", m
  printf "pinpick:              %10.1f ns per round trip, %g allocations per round trip\n", o, a
  printf "pinpick is %.1f times faster\n", m / o
}'
