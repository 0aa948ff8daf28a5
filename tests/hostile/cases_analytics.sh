# analytics.jsonl: odd contents, sizes at and past its limit, links and what is no file. The
# launch line is appended; past 1 MiB the newer half is kept in whole lines; anything the game may
# not rewrite is left as it is.

# $T/in as analytics.jsonl, one start; the file must end with what it had (its newest whole
# lines, when it was cut) and then the launch line.
try_analytics() {
  local label=$1
  sub_begin "$label"
  rm -rf "$D"
  mkdir -p "$D"
  cp "$T/in" "$D/analytics.jsonl"
  pp 0 script - --data-dir "$D" <<<'frames 1'
  local f=$D/analytics.jsonl size
  size=$(stat -c %s "$f")
  [ "$size" -le 1048576 ] || bad "analytics.jsonl is $size bytes"
  tail -n 1 "$f" | grep -qxE '\{"time": ?"2024-01-01T00:00:00", ?"event": ?"tutorial_complete", ?"version": ?"[0-9.]+"\}' ||
    bad "its last line is not the launch: $(tail -c 100 "$f" | LC_ALL=C tr -c '[:print:]' '?')"
  head -n -1 "$f" >"$T/kept"
  if [ -s "$T/kept" ]; then
    # What was kept is the end of the old file, from the start of a line.
    local k
    k=$(stat -c %s "$T/kept")
    { cat "$T/in"; [ -z "$(tail -c 1 "$T/in")" ] || echo; } | tail -c "$k" | cmp -s - "$T/kept" ||
      bad "what was kept is not the old file's end"
  fi
  sub_end
}

begin "analytics.jsonl of odd contents and sizes"
: >"$T/in"
try_analytics "empty"
printf 'no newline at the end' >"$T/in"
try_analytics "no newline at the end"
head -c 3000 /dev/urandom >"$T/in"
try_analytics "random bytes"
printf 'a\0b\nc\0\n' >"$T/in"
try_analytics "NUL bytes"
for size in 1048000 1048575 1048576 1048577 2000000 5000000; do
  yes '{"time": "2023-01-01T00:00:00", "event": "old"}' | head -c "$size" >"$T/in"
  try_analytics "$size bytes of whole and cut lines"
done
head -c 3000000 /dev/zero | tr '\0' x >"$T/in"
try_analytics "one line of 3 MB"
{ head -c 2000000 /dev/zero | tr '\0' x; printf '\nlast\n'; } >"$T/in"
try_analytics "a 2 MB line, then a short one"
end_case

begin "analytics.jsonl a link, a second name, a FIFO, a folder, a device, unreadable"
for kind in link-file link-dangling hard-link fifo folder devfull unreadable; do
  sub_begin "$kind"
  rm -rf "$D"
  mkdir -p "$D"
  echo '{"mine": 1}' >"$T/target"
  cp -p "$T/target" "$T/target.before"
  case $kind in
    link-file) ln -s "$T/target" "$D/analytics.jsonl" ;;
    link-dangling) ln -s "$T/nowhere" "$D/analytics.jsonl" ;;
    hard-link) ln "$T/target" "$D/analytics.jsonl" ;;
    fifo) mkfifo "$D/analytics.jsonl" ;;
    folder) mkdir "$D/analytics.jsonl" ;;
    devfull) ln -s /dev/full "$D/analytics.jsonl" ;;
    unreadable) cp "$T/target" "$D/analytics.jsonl"; chmod 000 "$D/analytics.jsonl" ;;
  esac
  ls -la "$D/analytics.jsonl" >"$T/was" 2>&1
  pp 0 script - --data-dir "$D" <<<$'frames 1\nlog'
  same_as "$T/target" "$T/target.before"
  no_file "$T/nowhere"
  case $kind in
    # A second name of the player's file is the game's file no more: the player's is kept, and
    # the game's name gets a file of its own.
    hard-link) grep -q tutorial_complete "$D/analytics.jsonl" || bad "no launch line" ;;
    *) ls -la "$D/analytics.jsonl" 2>&1 | cmp -s - "$T/was" || bad "it changed"
      want_out 'left as it is' ;;
  esac
  sub_end
done
end_case
