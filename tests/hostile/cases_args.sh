# Arguments: every option with an empty, huge, negative, non-UTF-8 or path-like value. A bad one
# is refused with status 2 and a message that prints as plain text; none writes anything.

huge=$(head -c 100000 /dev/zero | tr '\0' 9)
long_name=$(head -c 5000 /dev/zero | tr '\0' a)
bad_values=("" " " "-1" "-0" "+5" "0x10" "1e3" "nan" "inf" "18446744073709551616"
  "99999999999999999999999999" "$huge" $'\xff\xfe' $'1\n2' $'\x1b[2J' "../../etc/passwd" "/" "-"
  "--help" "5 5" "٣")

# Options that take a number: what each takes, and values it must refuse.
begin_each "--seed, --dt and --now refuse what is no number of theirs"
mkdir -p "$D"
for opt in --seed --dt --now; do
  for v in "${bad_values[@]}"; do
    [ "$v" = "--help" ] && continue  # CLI11 takes it for the flag
    pp 2 script - --data-dir "$D" "$opt" "$v" <<<'frames 1'
  done
done
for v in 0 1e-50 1.0000001 2 -0.5; do pp 2 script - --data-dir "$D" --dt "$v" <<<'frames 1'; done
for v in 0 3155378976000000000 18446744073709551615; do pp 2 script - --data-dir "$D" --now "$v" <<<'frames 1'; done
for v in 1 0.001 1e-3; do pp 0 script - --data-dir "$D" --dt "$v" <<<'frames 1'; done
for v in 1 3155378975999999999; do pp 0 script - --data-dir "$D" --now "$v" <<<'frames 1'; done
for v in 0 18446744073709551615; do pp 0 script - --data-dir "$D" --seed "$v" <<<'frames 1'; done
end_case

begin_each "--window refuses a size that is not WIDTHxHEIGHT"
for v in "${bad_values[@]}" 0x0 -1x-1 540x x960 540x960x3 " 540x960" "540x960 " 540X960 540x0 \
  16385x16385 99999999999x1 540.5x960 "${huge}x1"; do
  [ "$v" = "--help" ] && continue
  ppenv 2 "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER" --data-dir "$D" --window "$v"
  plain_text
done
no_file "$D"
# Sizes it takes: with no display the window then says it cannot open.
for v in 540x960 1x1 16384x16384; do
  ppenv 1 "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER" --data-dir "$D" --window "$v"
  want_err 'cannot be opened'
done
end_case

begin_each "--renderer takes gl or software only"
for v in "" GL soft "software " $'\xff' "$huge"; do
  ppenv 2 "-u DISPLAY -u WAYLAND_DISPLAY" --data-dir "$D" --renderer "$v"
  plain_text
done
end_case

begin_each "--data-dir: empty, a file, a FIFO, a device, far too long, a dangling link"
pp 2 script - --data-dir "" <<<'frames 1'
ln -s "$T/nowhere/at/all" "$T/dangling"
for v in "$P/notes.txt" "$P/pipe" /dev/null /dev/full "$T/$huge" "$T/$long_name/x" "$P/notes.txt/sub" \
  /proc/version /proc/self; do
  pp "1|2" script - --data-dir "$v" <<<'frames 1'
  want_err '.'
done
# A dangling link is followed: the folder it names is made, as for the save's own links.
pp "0|1|2" script - --data-dir "$T/dangling" <<<'frames 1'
[ -e /proc/version.tmp ] && bad "wrote into /proc"
end_case

begin_each "--data-dir with control bytes and invalid UTF-8 in its name"
for v in $'\x1b[2Jd' $'d\xff\xfe' $'d\nnewline' $'d\x07bell'; do
  pp 0 script - --data-dir "$T/$v" <<<'frames 1'
  [ -s "$T/$v/analytics.jsonl" ] || bad "no data folder under its odd name"
  chmod 777 "$T/$v"
  pp 2 script - --data-dir "$T/$v" <<<'frames 1'
done
end_case

begin_each "--player: long, odd and invalid names"
for v in "${bad_values[@]}" $'\t' $'a\tb' $'\u200b' $'a\u202eb' $'\xc0\x80' $'\xed\xa0\x80' $'\xf4\x90\x80\x80'; do
  case "$v" in
    -1 | -0 | +5 | 0x10 | 1e3 | nan | inf | ../../etc/passwd | / | - | --help | "5 5" | ٣ | 18446744073709551616 | 99999999999999999999999999 | $'\u200b' | $'a\u202eb')
      continue ;;  # names, if odd ones
  esac
  rm -rf "$D"
  pp 2 script - --data-dir "$D" --player "$v" <<<'frames 1'
  plain_text
done
for v in "-1" "../../etc/passwd" "5 5" "a');DROP TABLE player;--" "%s%n%x" "x' OR '1'='1"; do
  rm -rf "$D"
  played_folder
  pp 0 script - --data-dir "$D" --player "$v" <<<$'network on\nframes 130\nstate GooglePlayManager'
  [ "$(sqlite3 "$D/games.sqlite" 'SELECT name FROM player')" = "$v" ] || bad "the name $v was not stored as it is"
done
end_case

begin_each "the script's file: missing, a folder, a FIFO's neighbour, a device, binary, endless"
mkdir -p "$D"
pp 2 script "$T/none" --data-dir "$D"
pp 2 script "$P/sub" --data-dir "$D"
pp 2 script "" --data-dir "$D"
pp 0 script /dev/null --data-dir "$D"
pp 2 script /dev/zero --data-dir "$D"
want_err 'longer than'
pp 2 script "$bin" --data-dir "$D"
plain_text
pp 2 script /proc/self/mem --data-dir "$D"
pp 2 script - --data-dir "$D" </proc/self/mem
pp "0|2" script - --data-dir "$D" <"$P/sub"
head -c 3000000 /dev/urandom >"$T/random"
pp 2 script "$T/random" --data-dir "$D"
plain_text
pp 2 script "$P/private.txt" --data-dir "$D"
end_case

begin_each "commands and flags out of place"
mkdir -p "$D"
for args in "script" "save" "save show" "save write" "save frob x" "frob" "--frob" "script - extra" \
  "save show a b" "--data-dir" "script - --data-dir" "script - --seed" "script - --window 540x960" \
  "script - --frame-log x" "script - --renderer gl" "save show x --force" \
  "script - --dt 1 --dt 2" "--seed 1 --seed 2 script -"; do
  # shellcheck disable=SC2086  # the words are the arguments
  ppenv "2" "-u DISPLAY -u WAYLAND_DISPLAY" $args </dev/null
  plain_text
done
pp 0 --help
pp 0 --version
pp 0 script --help
end_case

begin_each "save show: a FIFO, a device, a folder, huge, empty, unreadable, a dangling link"
ln -s "$T/gone" "$T/dangling.state"
head -c 2000000 /dev/urandom >"$T/huge.state"
: >"$T/empty.state"
for f in "$P/pipe" /dev/zero /dev/full /dev/tty "$P/sub" "$T/huge.state" "$T/empty.state" \
  "$P/private.txt" "$T/dangling.state" "" "$T/$long_name" /proc/self/environ "$P/photo.jpg"; do
  pp 2 save show "$f"
  plain_text
done
pp 0 save show "$work/played.state"
want_out '"rubys": 4'
end_case

begin_each "save write: a FIFO, a device, a folder, another file of the player's"
for f in "$P/pipe" /dev/null /dev/full "$P/sub" "$P/notes.txt" "$P/photo.jpg" "$P/private.txt" \
  "$P/link-to-notes" "$T/no/such/folder/x.state" "" "$T/$long_name"; do
  pp "1|2" save write "$f" <"$work/played.json"
  plain_text
done
end_case
