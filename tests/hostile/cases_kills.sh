# Kill rounds: a game killed (SIGKILL) at a random moment while it saves, switches settings,
# reports scores and appends its launch. Every file must read back after each kill, and the next
# start must find nothing damaged and clear only the killed writer's own leftovers.

: "${HOSTILE_KILLS:=60}"
{
  printf 'network on\nframes 130\n'
  for _ in 1 2 3; do printf 'click Settings\nclick soundToggle\nclick CloseSettings\nframes 30\n'; done
  printf 'click GoToChest\nclick startChestButton\n'
  for _ in 1 2 3 4 5 6; do printf 'until-inside\ntap\n'; done
  printf 'frames 60\nclick OpenChest\nframes 400\n'
} >"$work/saver.script"

begin "$HOSTILE_KILLS kill rounds in the middle of saves"
RANDOM=7
for round in $(seq 1 "$HOSTILE_KILLS"); do
  sub_begin "round $round"
  # The real save's story chest has six pins: the script wins it, every round.
  rm -rf "$D"
  played_folder
  cp "$work/ours.sqlite" "$D/games.sqlite"
  (cd "$T" && exec "$bin" script "$work/saver.script" --data-dir "$D" >/dev/null 2>&1) &
  victim=$!
  # Anywhere in the run: from its start to past its last save.
  sleep "0.$(printf '%03d' $((RANDOM % 160)))"
  kill -KILL "$victim" 2>/dev/null
  wait "$victim" 2>/dev/null
  decodes "$D/save.state"
  sound_db "$D/games.sqlite"
  if [ -e "$D/settings.json" ]; then
    [ "$(sqlite3 :memory: "SELECT json_valid(readfile('$D/settings.json'))")" = 1 ] || bad "settings.json is no JSON"
  fi
  [ ! -s "$D/analytics.jsonl" ] || [ -z "$(tail -c 1 "$D/analytics.jsonl")" ] || bad "analytics.jsonl ends in a cut line"
  # The next start: nothing damaged, the killed writer's temporaries gone and no one else's.
  echo mine >"$D/notes.tmp-$victim"
  pp 0 script - --data-dir "$D" <<<$'frames 130\nlog'
  grep -q 'damaged' "$T/out" && bad "a kill left a damaged file: $(grep -o '"[^"]*damaged[^"]*"' "$T/out" | head -1)"
  [ -z "$(ls "$D" | grep -E "\.tmp-$victim$" | grep -v notes)" ] || bad "a leftover of the killed writer stays"
  want_file "$D/notes.tmp-$victim"
  rm -f "$D/notes.tmp-$victim"
  sub_end
done
end_case
