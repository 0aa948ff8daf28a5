# Sourced by the scripts that play the game in a real window: a work folder, an X server of the
# script's own (Xvfb picks a free display number and says which) and xdotool to click in it.
# Sets $work, exports DISPLAY; the game the script starts goes in $game_pid. At exit the game and
# the server are stopped and the folder removed.
#   own_x_server TAG [SCREEN]      (SCREEN default 700x1100x24)
own_x_server() {
  local tag="$1" screen="${2:-700x1100x24}" tool
  for tool in Xvfb xdotool; do
    command -v "$tool" >/dev/null || { echo "$tool not found (scripts/install-deps.sh installs it)" >&2; exit 1; }
  done
  work="$(mktemp -d "/tmp/pinpick-$tag-XXXXXX")"
  xvfb_pid=""
  game_pid=""
  trap own_x_server_cleanup EXIT
  exec 3>"$work/display"
  # -noreset: a server resets when its last client goes, and a window that comes in meanwhile
  # may be cut off mid-request.
  Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  DISPLAY=":$(head -n1 "$work/display")"
  export DISPLAY
}

own_x_server_cleanup() {
  [ -n "$game_pid" ] && kill "$game_pid" 2>/dev/null || true
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
