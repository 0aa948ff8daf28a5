#!/usr/bin/env bash
# A first start in the window under Xvfb, with a frame log: the consent panel accepted, the game
# scene in, the first PLAY, the first lock and a few taps in it. Mesa's shader cache is pointed
# at a folder of its own, empty unless WARM is given (then a first run fills it and the second
# is the one reported). Prints the frames over 25 ms, the first frame and the worst after it.
#   first_start.sh PINPICK [gl|software] [cold|warm]
set -euo pipefail

pinpick="$1"
renderer="${2:-gl}"
cache="${3:-cold}"
source "$(dirname "$0")/../scripts/lib/own_x_server.sh"
own_x_server first
mkdir "$work/shaders"
export MESA_SHADER_CACHE_DIR="$work/shaders" MESA_GLSL_CACHE_DIR="$work/shaders"

# Reference layout points in a 540x960 window: half the 1080x1920 layout, centred.
click() { xdotool mousemove --window "$window" "$1" "$2" click 1; }
run() {
  rm -rf "$work/data" && mkdir "$work/data"
  "$pinpick" --data-dir "$work/data" --window 540x960 --renderer "$renderer" \
    --frame-log "$work/frames.log" 2>"$work/log" &
  game_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^pinpick$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not open" >&2; grep -h "Renderer" "$work/log" || true; exit 1; }
  sleep 6
  click 270 532  # the consent box ("I have read and accept both")
  sleep 1
  click 270 650  # its Play
  sleep 5
  click 270 763  # PLAY on the menu
  sleep 4
  for _ in 1 2 3 4 5 6; do
    xdotool key --window "$window" space
    sleep 0.7
  done
  sleep 1
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" || true
  game_pid=""
}
[ "$cache" = warm ] && run
run
grep -h "Renderer" "$work/log" || true
# A line gives the time since the previous frame began: the line of frame 1 is the first frame.
awk '$1 >= 1 && $2 > 25 { print "  frame " $1 ": " $2 " ms" }
     $1 == 1 { first = $2 }
     $1 >= 2 && $2 > worst { worst = $2; at = $1 }
     END { printf "frames %d, the first %.1f ms, the worst after it %.1f ms (frame %d)\n", NR, first, worst, at }' \
  "$work/frames.log"
