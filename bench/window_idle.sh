#!/usr/bin/env bash
# The window's processor time at screens where nothing moves, under Xvfb: the consent panel of a
# first start, the menu, the settings panel, the grown tree. One line a screen: "SCREEN CORES" (processor
# seconds over wall seconds, from /proc/PID/stat, after the screen has had time to settle).
#   window_idle.sh PINPICK [gl|software] [SECONDS]
set -euo pipefail

pinpick="$1"
renderer="${2:-software}"
seconds="${3:-10}"
source "$(dirname "$0")/../scripts/lib/own_x_server.sh"
own_x_server idle

ticks="$(getconf CLK_TCK)"
# utime + stime of the game, in clock ticks.
cpu() { awk '{ print $14 + $15 }' "/proc/$game_pid/stat"; }
measure() {
  local before after
  before="$(cpu)"
  sleep "$seconds"
  after="$(cpu)"
  awk -v a="$before" -v b="$after" -v t="$ticks" -v s="$seconds" -v n="$1" \
    'BEGIN { printf "%s %.3f\n", n, (b - a) / t / s }'
}
start() {
  "$pinpick" --data-dir "$1" --window 540x960 --renderer "$renderer" 2>"$work/log" &
  game_pid=$!
  window=""
  for _ in $(seq 100); do
    window="$(xdotool search --name '^pinpick$' 2>/dev/null | head -n1 || true)"
    [ -n "$window" ] && break
    sleep 0.1
  done
  [ -n "$window" ] || { echo "the window did not open" >&2; cat "$work/log" >&2; exit 1; }
}
stop() {
  kill "$game_pid" 2>/dev/null || true
  wait "$game_pid" || true
  game_pid=""
}

# A first start: the consent panel waits for an answer.
mkdir "$work/first"
start "$work/first"
sleep 5
measure consent
stop

# A player who has given consent: the menu, then its settings panel.
mkdir "$work/data"
cat > "$work/save.json" <<'JSON'
{"contractAccept": true, "wantGooglePlay": false, "autoWin": false, "version": 1, "treeLevel": 0,
 "rubys": 0, "jewels": 0, "difficultyLevel": 2, "chestType": 0, "chestLevel": 0,
 "treeNextCollect": 0, "lockLifeStoryChest": 5, "stat_collectedCoins": 0, "stat_chestsTotal": 0,
 "stat_chestsOpened": 0, "stat_klickedPins": 0, "stat_lostHearts": 0, "stat_shownVideos": 0,
 "chestBought": [true, false, false, false, false, false, false, false, false, false]}
JSON
"$pinpick" save write "$work/data/save.state" < "$work/save.json"
start "$work/data"
sleep 5
measure menu
# The settings tile stands at (-378, -778) of the 1080x1920 reference layout: a 540x960 window
# halves it.
xdotool mousemove --window "$window" 81 869 click 1
sleep 3
measure settings
stop

# A player who has opened chests has the tree's tile, at (126, -778): the tree grown a while.
mkdir "$work/tree"
sed -e 's/"treeLevel": 0/"treeLevel": 30/' -e 's/"stat_chestsOpened": 0/"stat_chestsOpened": 3/' \
  "$work/save.json" | "$pinpick" save write "$work/tree/save.state"
start "$work/tree"
sleep 5
xdotool mousemove --window "$window" 333 869 click 1
sleep 5
measure tree
stop
