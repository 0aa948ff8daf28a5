# The hostile sweep's machinery, sourced by hostile.sh: a case in a folder of its own, a planted
# tree of the player's files that must come out byte for byte as it went in, the program run with
# a time limit, and checks that say what went wrong.
#
# A case:   begin "name"; pp 2 script - --data-dir "$D" <<<'frames x'; want_err 'bad frame'; end_case
# The player's files are $P (HOME is $H, P inside it); the data folder is $D, made by nobody yet.

tried=0
mishandled=0
skipped=0
failed_names=()
case_no=0
# Seconds a run may take; far more than any case needs, so that only a hang reaches it.
: "${HOSTILE_TIMEOUT:=30}"

# Every entry of the player's tree: kind, mode, owner, size, link target, time of change, and the
# content of every regular file. What the game may make is left out by name ($KEEP_OUT).
snapshot() {
  local root=$1
  (
    cd "$root" || exit 1
    local prune=()
    for p in ${KEEP_OUT:-}; do prune+=(-path "./$p" -prune -o); done
    find . -mindepth 1 "${prune[@]}" -printf '%p|%y|%m|%U:%G|%s|%l|%T@\n' | LC_ALL=C sort
    find . -mindepth 1 "${prune[@]}" -type f -print0 | LC_ALL=C sort -z | xargs -0r sha256sum
  )
}

# The player's files: text, a photo, leftovers that only look like a writer's temporaries, a
# file nobody may read, another user's file, a link, a FIFO, a folder with a file in it.
plant() {
  local p=$1
  mkdir -p "$p/sub"
  printf 'my notes\nline two\n' >"$p/notes.txt"
  head -c 5000 /dev/urandom >"$p/photo.jpg"
  echo x >"$p/thesis.tex.tmp-3"
  echo y >"$p/report.tmp-20240101"
  echo z >"$p/save.state.tmp-1"
  echo deep >"$p/sub/deep.txt"
  echo keep >"$p/private.txt"
  chmod 000 "$p/private.txt"
  ln -s notes.txt "$p/link-to-notes"
  mkfifo "$p/pipe"
  if [ "$(id -u)" = 0 ]; then
    echo theirs >"$p/theirs.txt"
    chown 65534:65534 "$p/theirs.txt"
  fi
  # A clock that moves between the snapshot and the run tells a rewrite of the same bytes.
  touch -d '2020-02-02 02:02:02' "$p"/* "$p/sub/deep.txt" 2>/dev/null
}

# Starts a case: a folder of its own, the player's files planted and taken stock of.
begin() {
  case_no=$((case_no + 1))
  name=$1
  T=$work/$(printf '%04d' "$case_no")
  H=$T/home
  P=$H/files
  D=$T/d
  mkdir -p "$P"
  plant "$P"
  KEEP_OUT=${KEEP_OUT_NEXT:-}
  KEEP_OUT_NEXT=
  snapshot "$P" >"$T/before"
  problems=()
  tried=$((tried + 1))
}

# A case that cannot run here (no root, no X server): counted apart, not as tried.
skip_case() {
  tried=$((tried - 1))
  skipped=$((skipped + 1))
  echo "skipped: $name ($1)"
  rm -rf "$T"
}

bad() { problems+=("$*"); }

# A case of many runs: each run of the program (with the checks after it) is an input of its own,
# counted and judged on its own.
begin_each() {
  begin "$1"
  each=1
  sub_open=
}
next_input() {
  [ -n "${each:-}" ] || return 0
  [ -z "$sub_open" ] || sub_end
  sub_begin "$(shown_args "$@")"
  sub_open=1
}

# Runs pinpick in the case's folder with a time limit: pp STATUS ARGS... (standard input as
# given). STATUS is what it must exit with: a number, or "a|b". Output in $T/out and $T/err.
pp() {
  local want=$1
  shift
  next_input "$@"
  (cd "$T" && env HOME="$H" XDG_DATA_HOME= timeout -k 5 "$HOSTILE_TIMEOUT" ${PP_PREFIX:-} "$bin" "$@" \
    >"$T/out" 2>"$T/err")
  rc=$?
  check_rc "$want" "pinpick $(shown_args "$@")"
}

# As pp, with the environment changed first: ppenv STATUS "VAR=x -u VAR" ARGS...
ppenv() {
  local want=$1 envs=$2
  shift 2
  next_input "$envs" "$@"
  # shellcheck disable=SC2086  # the words of $envs are env's own arguments
  (cd "$T" && env HOME="$H" XDG_DATA_HOME= env $envs timeout -k 5 "$HOSTILE_TIMEOUT" ${PP_PREFIX:-} \
    "$bin" "$@" >"$T/out" 2>"$T/err")
  rc=$?
  check_rc "$want" "pinpick $(shown_args "$@")"
}

# The window on SDL's dummy driver for SECONDS, then stopped: it must still be running then.
window_for() {
  local seconds=$1
  shift
  (cd "$T" && env HOME="$H" XDG_DATA_HOME= SDL_VIDEODRIVER=dummy timeout -k 5 -s TERM "$seconds" \
    ${PP_PREFIX:-} "$bin" "$@" >"$T/out" 2>"$T/err")
  rc=$?
  check_rc 124 "the window $(shown_args "$@")"
  # The sound library's complaints of no sound card are not ours.
  grep -av -e '^ALSA lib' -e '^AL lib' "$T/err" >"$T/err.game"
  mv "$T/err.game" "$T/err"
}

shown_args() {
  local s="$*"
  s=${s:0:120}
  printf '%s' "$s" | LC_ALL=C tr -c '[:print:]' '?'
}

check_rc() {
  local want=$1 what=$2
  if { [ "$rc" = 124 ] || [ "$rc" = 137 ]; } && ! [[ "|$want|" == *"|$rc|"* ]]; then
    bad "$what: no end within ${HOSTILE_TIMEOUT}s (a hang)"
  elif ! [[ "|$want|" == *"|$rc|"* ]]; then
    bad "$what: exit status $rc, not $want; stderr: $(head -c 300 "$T/err" | LC_ALL=C tr -c '[:print:]\n' '?')"
  fi
  # The sanitizers' findings are faults whatever the status.
  if grep -qE 'runtime error:|AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer' "$T/err" 2>/dev/null; then
    bad "$what: the sanitizers report: $(grep -m1 -E 'runtime error:|Sanitizer' "$T/err")"
  fi
}

want_err() { grep -qE -- "$1" "$T/err" || bad "stderr lacks /$1/: $(head -c 300 "$T/err" | LC_ALL=C tr -c '[:print:]\n' '?')"; }
want_out() { grep -qE -- "$1" "$T/out" || bad "stdout lacks /$1/: $(head -c 300 "$T/out" | LC_ALL=C tr -c '[:print:]\n' '?')"; }
no_err() { ! grep -qE -- "$1" "$T/err" || bad "stderr has /$1/"; }
no_out() { ! grep -qE -- "$1" "$T/out" || bad "stdout has /$1/"; }
# Nothing a terminal acts on reaches it: no ESC, BEL, NUL or other control byte but newline and tab.
plain_text() {
  local f
  for f in "$T/out" "$T/err"; do
    if LC_ALL=C grep -qaP '[\x00-\x08\x0b-\x1f\x7f]' "$f"; then
      bad "$(basename "$f") holds raw control bytes"
    fi
  done
}
want_file() { [ -e "$1" ] || [ -L "$1" ] || bad "missing: ${1#"$T"/}"; }
no_file() { [ ! -e "$1" ] && [ ! -L "$1" ] || bad "should not exist: ${1#"$T"/}"; }
# The file holds exactly these bytes (a copy kept before the run).
same_as() { cmp -s "$1" "$2" || bad "${1#"$T"/} changed"; }
# A save that the program reads back.
decodes() {
  "$bin" save show "$1" >/dev/null 2>"$T/decode-err" || bad "${1#"$T"/} does not decode: $(head -c 200 "$T/decode-err")"
}
# A database of ours that SQLite finds sound.
sound_db() {
  local v
  v=$(timeout 10 sqlite3 "$1" 'PRAGMA integrity_check' 2>&1)
  [ "$v" = ok ] || bad "${1#"$T"/}: integrity_check says $v"
}

# Many inputs of one kind within a case (every cut of a save, say): each counts as a case tried,
# with a verdict of its own; the player's files are checked once, at the end of the case.
sub_begin() {
  sub_name=$1
  sub_mark=${#problems[@]}
  tried=$((tried + 1))
}
sub_end() {
  if [ ${#problems[@]} -gt "$sub_mark" ]; then
    mishandled=$((mishandled + 1))
    failed_names+=("$name: $sub_name")
    echo "MISHANDLED: $name: $sub_name"
    local i
    for ((i = sub_mark; i < ${#problems[@]}; i++)); do echo "    ${problems[$i]}"; done
    problems=("${problems[@]:0:$sub_mark}")
  fi
}

# Ends the case: the player's files as they were, and the verdict.
end_case() {
  if [ -n "${each:-}" ]; then
    [ -z "$sub_open" ] || sub_end
    each=
  fi
  snapshot "$P" >"$T/after"
  if ! cmp -s "$T/before" "$T/after"; then
    bad "the player's files changed: $(diff "$T/before" "$T/after" | grep '^[<>]' | head -4 | tr '\n' ' ')"
  fi
  if [ ${#problems[@]} -gt 0 ]; then
    mishandled=$((mishandled + 1))
    failed_names+=("$name")
    echo "MISHANDLED: $name"
    local p
    for p in "${problems[@]}"; do echo "    $p"; done
  elif [ -n "${HOSTILE_VERBOSE:-}" ]; then
    echo "ok: $name"
  fi
  # What the case leaves is its own; a mode that stops the clean-up is undone first.
  chmod -R u+rwX "$T" 2>/dev/null
  [ -n "${HOSTILE_KEEP:-}" ] || rm -rf "$T"
}

# A real save of a game in progress, made by the game itself (consent given, the story chest won
# once): $work/played.state. And its state as JSON for save write.
make_real_save() {
  local dir=$work/real
  mkdir -p "$dir"
  {
    printf 'network on\nframes 50\nclick AcceptContract\nclick startGame\nframes 40\nclick GoToChest\nclick startChestButton\n'
    for _ in 1 2 3 4 5; do printf 'until-inside\ntap\n'; done
    printf 'frames 5\n'
  } | "$bin" script - --data-dir "$dir/d" >/dev/null 2>&1
  cp "$dir/d/save.state" "$work/played.state" || return 1
  "$bin" save show "$work/played.state" >"$work/played.json" || return 1
  cp "$dir/d/games.sqlite" "$work/ours.sqlite"
}

# The case's data folder with the real save in it: the game scene runs from the start.
played_folder() {
  mkdir -p "$D"
  cp "$work/played.state" "$D/save.state"
}

# A new player's first steps to the menu of the game scene.
NEW_PLAYER=$'frames 50\nclick AcceptContract\nclick startGame\nframes 40\n'
