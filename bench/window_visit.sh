#!/usr/bin/env bash
# A whole visit in the window under Xvfb, its frames logged (--frame-log): the menu, PLAY, START
# (a save with autoWin plays the lock by itself), the win, "Open chest", the payout, the fade and
# the reload. Prints the frame log's figures (milliseconds from one frame's start to the next's)
# and the machine's load beside them: "frames N p50 MS p99 MS worst MS over25 N load L1 L5 L15",
# then the log's "Renderer:" line.
#   window_visit.sh PINPICK [auto|gl|software] [SIZE]   (default auto, 540x960)
set -euo pipefail

pinpick="$1"
renderer="${2:-auto}"
size="${3:-540x960}"
width="${size%x*}"
height="${size#*x}"
source "$(dirname "$0")/../scripts/lib/own_x_server.sh"
own_x_server visit "$((width + 100))x$((height + 100))x24"

mkdir "$work/data"
cat > "$work/save.json" <<'JSON'
{"contractAccept": true, "wantGooglePlay": false, "autoWin": true, "version": 1, "treeLevel": 0,
 "rubys": 0, "jewels": 0, "difficultyLevel": 2, "chestType": 0, "chestLevel": 0,
 "treeNextCollect": 0, "lockLifeStoryChest": 5, "stat_collectedCoins": 0, "stat_chestsTotal": 0,
 "stat_chestsOpened": 0, "stat_klickedPins": 0, "stat_lostHearts": 0, "stat_shownVideos": 0,
 "chestBought": [true, false, false, false, false, false, false, false, false, false]}
JSON
"$pinpick" save write "$work/data/save.state" < "$work/save.json"

args=(--data-dir "$work/data" --window "$size" --frame-log "$work/frames.log")
[ "$renderer" = auto ] || args+=(--renderer "$renderer")
"$pinpick" "${args[@]}" 2>"$work/log" &
game_pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^pinpick$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not open" >&2; cat "$work/log" >&2; exit 1; }

# A point of the 1080x1920 reference layout (origin at the centre, y up) in the window.
click() {
  local scale x y
  scale="$(awk -v w="$width" -v h="$height" 'BEGIN { s = w / 1080; if (h / 1920 < s) s = h / 1920; print s }')"
  x="$(awk -v w="$width" -v s="$scale" -v r="$1" 'BEGIN { printf "%d", w / 2 + r * s }')"
  y="$(awk -v h="$height" -v s="$scale" -v r="$2" 'BEGIN { printf "%d", h / 2 - r * s }')"
  xdotool mousemove --window "$window" "$x" "$y" click 1
}
sleep 4
click 0 -566   # PLAY
sleep 2
click 0 -700   # START: the lock plays itself to the win
for _ in $(seq 300); do grep -aq "Run recorded" "$work/log" && break; sleep 0.1; done
grep -aq "Run recorded" "$work/log" || { echo "the lock was not played" >&2; cat "$work/log" >&2; exit 1; }
sleep 4
click 0 -492   # Open chest: the payout, then the fade and the reload
sleep 30
kill "$game_pid" 2>/dev/null || true
wait "$game_pid" || true
game_pid=""

read -r l1 l5 l15 _ < /proc/loadavg
# The first frame's time is the window's opening: left out.
awk 'NR > 1 { print $2 }' "$work/frames.log" | sort -n | awk -v l1="$l1" -v l5="$l5" -v l15="$l15" '
  { v[NR] = $1; if ($1 > 25) over++ }
  END {
    if (NR == 0) { print "no frames logged"; exit 1 }
    m = int(NR * 0.5 + 0.5); if (m < 1) m = 1
    q = int(NR * 0.99 + 0.5); if (q < 1) q = 1
    printf "frames %d p50 %.1f p99 %.1f worst %.1f over25 %d load %s %s %s\n", NR, v[m], v[q],
           v[NR], over + 0, l1, l5, l15
  }'
grep -a "Renderer: " "$work/log" | head -n1
