# Save files: every cut of a real save and a flip of every byte of it, through save show, save
# write and a start of the game. A file that is no save is refused by show and write and kept
# aside, byte for byte, by the game; one that still decodes writes back to what show printed.

# One damaged save, $T/v.state: show, write over it, and (every `start_every`th) a game on it.
try_save() {
  local label=$1
  sub_begin "$label"
  pp "0|2" save show "$T/v.state"
  local shown=$rc
  plain_text
  if [ "$shown" = 0 ]; then
    # What show printed is a save's JSON: write reads it back to the same values.
    cp "$T/out" "$T/v.json"
    rm -f "$T/w.state"
    pp 0 save write "$T/w.state" <"$T/v.json"
    pp 0 save show "$T/w.state"
    cmp -s "$T/out" "$T/v.json" || bad "show, write, show does not give the same"
  else
    want_err 'not a pinpick save|is not a save'
    cp "$T/v.state" "$T/w.state"
    pp 2 save write "$T/w.state" <"$work/played.json"
    same_as "$T/w.state" "$T/v.state"
    pp 0 save write "$T/w.state" --force <"$work/played.json"
    same_as "$T/w.state" "$work/played.state"
  fi
  if [ $((sub_count % start_every)) = 0 ]; then
    rm -rf "$D"
    mkdir -p "$D"
    cp "$T/v.state" "$D/save.state"
    pp 0 script - --data-dir "$D" <<<$'frames 50\nlog'
    plain_text
    if [ "$shown" = 0 ]; then
      same_as "$D/save.state" "$T/v.state"
    else
      no_file "$D/save.state"
      same_as "$D/save.state.corrupt-20240101-000000" "$T/v.state"
      want_out 'not a save'
    fi
  fi
  sub_count=$((sub_count + 1))
  sub_end
}

size=$(stat -c %s "$work/played.state")
# HOSTILE_STEP=N tries every Nth cut and byte only (the test suite's run); a game starts on every
# fourth of those tried.
step=${HOSTILE_STEP:-1}
start_every=4

begin "every cut of a real save"
sub_count=0
for n in $(seq 0 "$step" $((size - 1))); do
  head -c "$n" "$work/played.state" >"$T/v.state"
  try_save "cut to $n bytes"
done
# And longer: what follows the message.
for extra in '\0' 'x' '\x0b' "$(head -c 600 /dev/zero | tr '\0' A)"; do
  { cat "$work/played.state"; printf "$extra"; } >"$T/v.state"
  try_save "followed by ${#extra} bytes"
done
end_case

begin "every byte of a real save flipped"
sub_count=0
for n in $(seq 1 "$step" $((size - 1))); do
  cp "$work/played.state" "$T/v.state"
  old=$(od -An -tu1 -j "$n" -N1 "$T/v.state" | tr -d ' ')
  printf "$(printf '\\%03o' $((old ^ 255)))" | dd of="$T/v.state" bs=1 seek="$n" conv=notrunc status=none
  try_save "byte $n flipped"
done
end_case

begin "random bytes written over a real save"
sub_count=0
RANDOM=16
for i in $(seq 1 $((200 / step))); do
  cp "$work/played.state" "$T/v.state"
  for _ in 1 2 3; do
    n=$((RANDOM % size))
    printf "$(printf '\\%03o' $((RANDOM % 256)))" | dd of="$T/v.state" bs=1 seek="$n" conv=notrunc status=none
  done
  try_save "random round $i"
done
end_case

# A save that decodes but holds what no game wrote: every counter at the ends of its range and
# past the ends of the tables it indexes, then the game played on it (its menu, the chest, the
# tree, the selector). Nothing may crash or hang; the sanitizer build catches a bad index.
begin_each "a save of values no game wrote, played"
{
  printf 'network on\nframes 130\nstate\nclick GoToChest\nclick startChestButton\n'
  printf 'until-inside 300\ntap\nframes 30\ntap\nframes 600\nstate\n'
} >"$T/play.script"
{
  printf 'network on\nframes 130\nclick menuButton[1]\nframes 60\nstate MenuManager\nkey escape\nframes 60\n'
  printf 'click menuButton[0]\nframes 60\nstate MenuManager\nkey escape\nframes 60\nstate\n'
} >"$T/menus.script"
for key in version treeLevel rubys jewels difficultyLevel chestType chestLevel lockLifeStoryChest \
  stat_collectedCoins stat_chestsTotal stat_chestsOpened stat_klickedPins stat_lostHearts stat_shownVideos; do
  for value in -2147483648 -1 10 100 2147483647; do
    rm -rf "$D"
    mkdir -p "$D"
    sed "s/\"$key\": -\{0,1\}[0-9]*/\"$key\": $value/" "$work/played.json" >"$T/v.json"
    pp 0 save write "$D/save.state" <"$T/v.json"
    # Either script may stop at a control that such a game does not show (status 2); neither
    # may crash, hang or write what is no save.
    for s in play menus; do
      pp "0|2" script "$T/$s.script" --data-dir "$D"
      [ "$rc" = 2 ] && want_err '^line [0-9]+: '
      decodes "$D/save.state"
    done
  done
done
for value in 0 1 18446744073709551615; do
  rm -rf "$D"
  mkdir -p "$D"
  sed "s/\"treeNextCollect\": [0-9]*/\"treeNextCollect\": $value/" "$work/played.json" >"$T/v.json"
  pp 0 save write "$D/save.state" <"$T/v.json"
  pp "0|2" script "$T/menus.script" --data-dir "$D"
  decodes "$D/save.state"
done
end_case
