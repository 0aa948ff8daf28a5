# The window: on SDL's dummy driver, and on an X server of its own (Xvfb) with and without a
# window manager. A stored size beyond the display is brought down, full screen covers the
# screen, a frame log that fails is told at once, a folder in use is refused.

begin "two windows on one data folder"
played_folder
(cd "$T" && env HOME="$H" SDL_VIDEODRIVER=dummy timeout -s TERM 8 "$bin" --data-dir "$D" >/dev/null 2>&1) &
first=$!
for _ in $(seq 1 100); do [ -s "$D/analytics.jsonl" ] && break; sleep 0.05; done
ppenv 1 "SDL_VIDEODRIVER=dummy" --data-dir "$D"
want_err 'already running'
kill -TERM "$first" 2>/dev/null
wait "$first"
end_case

begin "--frame-log that cannot be opened, or lands on the game's files"
played_folder
for f in "$T/no/such/folder/f.log" "$D/settings.json" "$D/pinpick.lock" "$D/../d/save.state" "$D/f.log"; do
  ppenv 2 "SDL_VIDEODRIVER=dummy" --data-dir "$D" --frame-log "$f"
  want_err 'frame-log'
done
same_as "$D/save.state" "$work/played.state"
end_case

if $root && command -v unshare >/dev/null; then
  begin "a frame log on a disk that fills up"
  played_folder
  cat >"$T/full.sh" <<'EOF'
#!/bin/sh
# The frame log on a small disk of its own, filled while the window runs.
logs=$1 bin=$2 data=$3
SDL_VIDEODRIVER=dummy "$bin" --data-dir "$data" --frame-log "$logs/f.log" &
game=$!
sleep 1
cat /dev/zero >"$logs/filler" 2>/dev/null
# Until the log has filled the last page it had (some 600 bytes a second).
sleep 8
kill -TERM $game
wait $game
echo "status $?"
EOF
  chmod +x "$T/full.sh"
  mkdir -p "$T/logs"
  unshare -m sh -c 'mount -t tmpfs -o size=64k tmpfs "$0" && "$@"' "$T/logs" "$T/full.sh" "$T/logs" "$bin" "$D" \
    >"$T/out" 2>"$T/err"
  grep -qx 'status 1' "$T/out" || bad "the window did not end with status 1: $(cat "$T/out")"
  grep -q 'Frame log: cannot write' "$T/err" || bad "the failed frame log was not told"
  end_case
fi

if command -v Xvfb >/dev/null && command -v xvfb-run >/dev/null; then
  # One window under Xvfb (1024x768), given a shell script to drive it: $T/x.sh.
  on_x() {
    (cd "$T" && env -u SDL_VIDEODRIVER HOME="$H" timeout 60 xvfb-run -a -s "-screen 0 1024x768x24 -noreset" sh "$T/x.sh" \
      >"$T/out" 2>"$T/err")
  }

  begin "a stored window of 16384x16384 is brought down to the display"
  played_folder
  printf '{"sound": true, "fullscreen": false, "window": {"x": 0, "y": 0, "width": 16384, "height": 16384}}\n' \
    >"$D/settings.json"
  cat >"$T/x.sh" <<EOF
"$bin" --data-dir "$D" --renderer software >/dev/null 2>&1 &
game=\$!
for i in \$(seq 1 100); do xwininfo -root -tree 2>/dev/null | grep -q '"pinpick"' && break; sleep 0.1; done
sleep 1
xwininfo -root -tree | grep '"pinpick"' | head -1
kill -TERM \$game
wait \$game
echo "status \$?"
EOF
  on_x
  grep -qx 'status 0' "$T/out" || bad "the window did not end well: $(cat "$T/out" "$T/err" | head -5)"
  size=$(grep -o '[0-9]*x[0-9]*+' "$T/out" | head -1)
  w=${size%%x*} h=${size#*x} h=${h%+}
  [ -n "$w" ] && [ "$w" -le 1024 ] && [ "$h" -le 768 ] || bad "the window is $size on a 1024x768 display"
  grep -q '"width": 16384' "$D/settings.json" && bad "the size beyond the display is still kept"
  end_case

  for wm in none openbox; do
    if [ "$wm" = openbox ] && ! command -v openbox >/dev/null; then
      begin "full screen under openbox"
      skip_case "no openbox"
      continue
    fi
    begin "full screen and back, window manager: $wm"
    played_folder
    cat >"$T/x.sh" <<EOF
[ "$wm" = openbox ] && { openbox >/dev/null 2>&1 & sleep 1; }
"$bin" --data-dir "$D" --renderer software >/dev/null 2>"$T/game-err" &
game=\$!
for i in \$(seq 1 100); do xwininfo -root -tree 2>/dev/null | grep -q '"pinpick"' && break; sleep 0.1; done
sleep 1
w=\$(xdotool search --name '^pinpick\$' | head -1)
xdotool windowactivate --sync \$w >/dev/null 2>&1
xdotool key --window \$w F11
sleep 2
echo "full \$(xwininfo -id \$w | grep -E 'Width|Height' | tr -d ' ' | tr '\n' ' ')"
xdotool key --window \$w F11
sleep 2
echo "back \$(xwininfo -id \$w | grep -E 'Width|Height' | tr -d ' ' | tr '\n' ' ')"
kill -TERM \$game
wait \$game
echo "status \$?"
EOF
    if command -v xdotool >/dev/null; then
      on_x
      grep -qx 'status 0' "$T/out" || bad "the window did not end well: $(head -c 300 "$T/out")"
      grep -q 'full Width:1024 Height:768' "$T/out" || bad "full screen does not cover the screen: $(grep full "$T/out")"
      grep -q 'back Width:1024 Height:768' "$T/out" && bad "back from full screen, still the screen's size"
      grep -q '"fullscreen": false' "$D/settings.json" || bad "the switch was not kept"
    else
      skip_case "no xdotool"
      continue
    fi
    end_case
  done
else
  begin "the window on an X server"
  skip_case "no Xvfb"
fi
