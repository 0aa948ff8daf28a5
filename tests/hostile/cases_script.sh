# Script lines: every command with bad arguments, huge numbers, NUL, CR, control bytes, very
# long lines. A bad line stops the run with "line N: ..." and status 2, quoted as plain text.

# A script on the real save: the game scene runs from the first frames, its menu takes clicks.
script_on_save() {
  rm -rf "$D"
  played_folder
  printf '%b' "$1" >"$T/script"
  pp "$2" script "$T/script" --data-dir "$D"
}

huge_number=$(head -c 4000 /dev/zero | tr '\0' 9)
begin_each "every command with bad arguments"
while IFS= read -r line; do
  script_on_save "frames 130\n$line\n" 2
  want_err '^line 2: '
  plain_text
done <<'EOF'
frames
frames -1
frames 1.5
frames 100000001
frames 9223372036854775808
frames 0x10
frames 1 2
frames ١
frames +1
frames 1e3
tap 1
key
key enter
key ESCAPE
key escape escape
key \x1b[2J
click
click nobody
click \x1b]0;title\x07
click GoToChest extra
slide
slide difficultySlider
slide difficultySlider nan
slide difficultySlider inf
slide difficultySlider -inf
slide difficultySlider 1e39
slide difficultySlider 10
slide difficultySlider -1
slide difficultySlider 0x5
slide nobody 1
slide GoToChest 1
until-inside -1
until-inside 1 2
until-inside x
state a b
state NoSuchThing
state \x1b[2J
log x
urls x
sounds x
screenshot
screenshot a b
clock nan
clock inf
clock 1e400
clock -1e20
clock 3.2e18
clock 1e12
clock -1e12
clock 0x10
clock 1,5
clock 1 2
network
network maybe
network \x1b[2J
network on off
fail
fail everything
fail \x1b]0;title\x07
fail score score
type
frob
\xef\xbb\xbfframes 1
\x1b[2J
\xff\xfe
FRAMES 1
EOF
# Huge numbers in every numeric place.
for cmd in "frames" "until-inside" "clock" "slide difficultySlider"; do
  script_on_save "frames 130\n$cmd $huge_number\n" 2
  want_err '^line 2: '
  script_on_save "frames 130\n$cmd -$huge_number\n" 2
done
# The clock at the ends of the calendar: as far as it goes, and no further.
script_on_save 'clock -63839664000\nclock -0.0000002\n' 2
want_err '^line 2: clock'
script_on_save 'clock 251698233599\nclock 1\n' 2
want_err '^line 2: clock'
end_case

begin_each "NUL bytes, CR line ends, tabs, comments"
script_on_save 'frames 1\0\n' 2
want_err '^line 1: frames: bad frame count'
plain_text
script_on_save 'frames\0 1\n' 2
plain_text
script_on_save '\0\n' 2
plain_text
script_on_save 'frames 1\r\nframes 1\r\nstate LoadingScreen\r\n' 0
script_on_save 'frames 1\rframes 1\rstate LoadingScreen\r' 2
plain_text
script_on_save '\tframes\t1\t\n  # a comment\n#\n\n\n\v\f\nframes 1 # more\n' 0
script_on_save 'frames 1#\nframes#1\n' 2
want_err '^line 2: frames: missing argument'
end_case

begin_each "very long lines and many lines"
for n in 1048576 1048577 3000000; do
  rm -rf "$D"
  { printf 'frames 1 #'; head -c $((n - 10)) /dev/zero | tr '\0' x; printf '\nframes 1\n'; } >"$T/long"
  pp "0|2" script "$T/long" --data-dir "$D"
  if [ "$n" -gt 1048576 ]; then
    [ "$rc" = 2 ] && want_err '^line 1: longer than' || bad "a line of $n bytes was taken"
  else
    [ "$rc" = 0 ] || bad "a line of exactly 1 MiB was refused"
  fi
done
# A line longer than 1 MiB with no newline at all, from a pipe that never ends.
rm -rf "$D"
(cd "$T" && head -c 50000000 /dev/zero | timeout 30 "$bin" script - --data-dir "$D" >"$T/out" 2>"$T/err")
rc=$?
check_rc 2 "an endless line"
want_err 'longer than'
# A million blank lines and a bad one at the end: the count reaches it.
rm -rf "$D"
{ yes '' | head -n 1000000; echo frob; } >"$T/many"
pp 2 script "$T/many" --data-dir "$D"
want_err '^line 1000001: unknown command'
end_case

begin_each "type: long, control bytes, invalid UTF-8, NUL, with no field focused"
script_on_save 'frames 130\ntype hello\n' 2
want_err 'no text field'
for typed in "$(head -c 100000 /dev/zero | tr '\0' e)" '\x01\x02\x1b[2J' '\xff\xfe\xc3' 'a\0b' \
  "$(printf 'é%.0s' $(seq 1 30))" '\xe2\x80\xae\xe2\x80\x8b'; do
  rm -rf "$D"
  printf 'network on\n%sframes 120\nclick Settings\nclick googlePlayButtons[0]\nclick googlePlayButtons[0]\n' "$NEW_PLAYER" >"$T/script"
  printf 'type %b\nclick signInContinue\nframes 2\nstate GooglePlayManager\n' "$typed" >>"$T/script"
  pp "0|2" script "$T/script" --data-dir "$D"
  plain_text
  while IFS= read -r stored; do
    printf '%s' "$stored" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || bad "a name stored that is not UTF-8"
    [ "$(printf '%s' "$stored" | wc -m)" -le 24 ] || bad "a name stored longer than 24 characters"
    printf '%s' "$stored" | LC_ALL=C grep -qaP '[\x00-\x1f\x7f]' && bad "a name stored with a control byte"
  done < <(sqlite3 "$D/games.sqlite" 'SELECT name FROM player' 2>/dev/null)
done
end_case

begin_each "screenshot: paths of every kind"
script_on_save 'frames 130\nscreenshot shot.png\n' 0
want_file "$T/shot.png"
head -c 8 "$T/shot.png" | grep -qa PNG || bad "no PNG written"
for f in "$T/no/such/folder/x.png" "$P/sub" "$T/$(head -c 300 /dev/zero | tr '\0' n).png" \
  /dev/tty /sys/power/state "$P/private.txt/x"; do
  script_on_save "frames 130\nscreenshot $f\n" "1|2"
  want_err '^line 2: screenshot'
done
# A screenshot over a file of the player's named on purpose is the player's to ask for.
cp "$P/notes.txt" "$T/mine.png"
script_on_save "frames 130\nscreenshot $T/mine.png\n" 0
head -c 8 "$T/mine.png" | grep -qa PNG || bad "not replaced"
end_case

begin_each "clicks and state on every scene, and before the scene has any"
mkdir -p "$D"
for line in "state" "state MenuManager" "state LoadingScreen" "state GooglePlayManager" "state AdManager" \
  "click GoToChest" "slide difficultySlider 3" "until-inside 5" "screenshot $T/s.png" "key escape" \
  "key f11" "key return" "key backspace" "key space" "tap"; do
  rm -rf "$D"
  printf '%s\n' "$line" >"$T/script"
  pp "0|2" script "$T/script" --data-dir "$D"
  plain_text
done
end_case

if $root; then
  begin_each "screenshot and frame log through another user's link in a shared folder"
  # A folder as /tmp is: every user may write it, none remove what is not theirs.
  mkdir -m 1777 "$T/tmp"
  ln -s "$P/notes.txt" "$T/tmp/shot.png"
  ln -s "$P/notes.txt" "$T/tmp/f.log"
  echo "theirs" >"$T/tmp/their.log"
  chown -h 65534:65534 "$T/tmp/shot.png" "$T/tmp/f.log" "$T/tmp/their.log"
  script_on_save "frames 130\nscreenshot $T/tmp/shot.png\n" 2
  want_err 'of another user'
  ppenv 2 "SDL_VIDEODRIVER=dummy" --data-dir "$D" --frame-log "$T/tmp/f.log"
  want_err 'of another user'
  ppenv 2 "SDL_VIDEODRIVER=dummy" --data-dir "$D" --frame-log "$T/tmp/their.log"
  [ "$(cat "$T/tmp/their.log")" = theirs ] || bad "another user's file was written"
  # The player's own link there, and a new file, are the player's to write.
  ln -s "$T/mine.png" "$T/tmp/my-shot.png"
  script_on_save "frames 130\nscreenshot $T/tmp/my-shot.png\n" 0
  head -c 8 "$T/mine.png" | grep -qa PNG || bad "the player's own link was not written through"
  end_case
fi
