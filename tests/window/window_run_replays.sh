#!/usr/bin/env bash
# A lock played in the real window (under Xvfb, clicked with xdotool) is recorded, and its record
# replays headless to the outcome and digest the window logged for it.
#   window_run_replays.sh PINPICK
set -euo pipefail

pinpick="$1"
source "$(dirname "$0")/../../scripts/lib/own_x_server.sh"
own_x_server window

# A player who has given consent and plays with autoWin: two clicks play a whole lock.
mkdir "$work/data"
cat > "$work/save.json" <<'JSON'
{"contractAccept": true, "wantGooglePlay": false, "autoWin": true, "version": 1, "treeLevel": 0,
 "rubys": 0, "jewels": 0, "difficultyLevel": 2, "chestType": 0, "chestLevel": 0,
 "treeNextCollect": 0, "lockLifeStoryChest": 5, "stat_collectedCoins": 0, "stat_chestsTotal": 0,
 "stat_chestsOpened": 0, "stat_klickedPins": 0, "stat_lostHearts": 0, "stat_shownVideos": 0,
 "chestBought": [true, false, false, false, false, false, false, false, false, false]}
JSON
"$pinpick" save write "$work/data/save.state" < "$work/save.json"

"$pinpick" --data-dir "$work/data" --window 540x960 --renderer software 2>"$work/log" &
game_pid=$!
window=""
for _ in $(seq 100); do
  window="$(xdotool search --name '^pinpick$' 2>/dev/null | head -n1 || true)"
  [ -n "$window" ] && break
  sleep 0.1
done
[ -n "$window" ] || { echo "the window did not open" >&2; cat "$work/log" >&2; exit 1; }

# The reference layout is 1080x1920 with its origin at the centre: a 540x960 window halves it.
# PLAY stands at (0, -566), START at (0, -700).
sleep 4
xdotool mousemove --window "$window" 270 740 click 1
sleep 2
xdotool mousemove --window "$window" 270 850 click 1
for _ in $(seq 600); do grep -aq "Run recorded" "$work/log" && break; sleep 0.1; done
line="$(grep -a "Run recorded" "$work/log" | head -n1 || true)"
[ -n "$line" ] || { echo "no run was recorded" >&2; cat "$work/log" >&2; exit 1; }
kill "$game_pid"
wait "$game_pid" || true
game_pid=""
echo "window: $line"

record="$(ls "$work/data/runs/"*.pprn)"
replay="$("$pinpick" replay "$record")"
echo "replay: $replay"
outcome="$(sed -n 's/.*(\([a-z]*\), .*/\1/p' <<<"$line")"
digest="$(sed -n 's/.*digest \([0-9a-f]*\)).*/\1/p' <<<"$line")"
grep -q "\"outcome\":\"$outcome\"" <<<"$replay" || { echo "the outcome differs" >&2; exit 1; }
grep -q "\"digest\":\"$digest\"" <<<"$replay" || { echo "the digest differs" >&2; exit 1; }
grep -q '"outcome":"won"' <<<"$replay" || { echo "autoWin did not win the lock" >&2; exit 1; }
grep -q '"autoWin":true' <<<"$replay" || { echo "the replay did not play with autoWin" >&2; exit 1; }
echo "the window's run replays headless to the same outcome and digest"
