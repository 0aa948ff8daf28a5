# The mishandled cases of the last hostile run, as it ran them.

# --- what is not the game's own is neither deleted nor overwritten ---

begin "temporaries that only look like ours stay"
mkdir -p "$D"
echo x >"$D/thesis.tex.tmp-3"
echo y >"$D/report.tmp-20240101"
echo z >"$D/save.state.tmp-007"
echo l >"$D/save.state.tmp-1"  # init never dies
dead=$(sh -c 'echo $$')
echo mine >"$D/save.state.tmp-$dead"
echo mine >"$D/settings.json.tmp-$dead"
pp 0 script - --data-dir "$D" <<<'frames 1'
for f in thesis.tex.tmp-3 report.tmp-20240101 save.state.tmp-007 save.state.tmp-1; do want_file "$D/$f"; done
no_file "$D/save.state.tmp-$dead"
no_file "$D/settings.json.tmp-$dead"
end_case

KEEP_OUT_NEXT="analytics.jsonl pinpick.lock games.sqlite games.sqlite-journal save.state settings.json"
begin "the home folder as the data folder"
pp 0 script - --data-dir "$P" <<<'frames 1'
end_case

begin "analytics.jsonl a link to a large file of the player's"
mkdir -p "$D"
head -c 3700000 /dev/urandom | base64 >"$P/big.log"
touch -d '2020-02-02' "$P/big.log"
begin_again() { snapshot "$P" >"$T/before"; }
begin_again
ln -s "$P/big.log" "$D/analytics.jsonl"
pp 0 script - --data-dir "$D" <<<$'frames 1\nlog'
want_out 'analytics.jsonl is left as it is'
end_case

if $root; then
  begin "analytics.jsonl a link to another user's small file"
  mkdir -p "$D"
  ln -s "$P/theirs.txt" "$D/analytics.jsonl"
  pp 0 script - --data-dir "$D" <<<'frames 1'
  end_case
fi

begin "the game's own analytics.jsonl past its limit keeps its newer half"
mkdir -p "$D"
for i in $(seq 1 36000); do printf '{"time": "2023-01-01T00:00:00", "event": "old", "n": %06d}\n' "$i"; done >"$D/analytics.jsonl"
cp "$D/analytics.jsonl" "$T/old"
pp 0 script - --data-dir "$D" <<<'frames 1'
size=$(stat -c %s "$D/analytics.jsonl")
[ "$size" -gt 400000 ] && [ "$size" -le 524288 ] || bad "analytics.jsonl is $size bytes, not the newer half"
head -n -1 "$D/analytics.jsonl" >"$T/kept"
[ -s "$T/kept" ] && tail -c "$(stat -c %s "$T/kept")" "$T/old" | cmp -s - "$T/kept" || bad "what was kept is not the end of the old file"
tail -n 1 "$D/analytics.jsonl" | grep -q tutorial_complete || bad "no launch line last"
end_case

begin "analytics.jsonl of mode 000 is left alone"
mkdir -p "$D"
echo '{"mine": 1}' >"$D/analytics.jsonl"
chmod 000 "$D/analytics.jsonl"
cp -p "$D/analytics.jsonl" "$T/old"
pp 0 script - --data-dir "$D" <<<$'frames 1\nlog'
same_as "$D/analytics.jsonl" "$T/old"
[ "$(stat -c %a "$D/analytics.jsonl")" = 0 ] || bad "its mode changed"
end_case

begin "--frame-log on the save"
mkdir -p "$D"
cp "$work/played.state" "$D/save.state"
ppenv 2 "SDL_VIDEODRIVER=dummy" --data-dir "$D" --frame-log "$D/save.state"
same_as "$D/save.state" "$work/played.state"
want_err 'game|data folder'
end_case

for target in save.state games.sqlite settings.json analytics.jsonl pinpick.lock; do
  begin "screenshot over $target of the data folder"
  played_folder
  pp 0 script - --data-dir "$D" <<<$'network on\nframes 130'
  printf '{"sound": false}\n' >"$D/settings.json"
  pp 2 script - --data-dir "$D" <<<"frames 100
screenshot $D/$target"
  want_err 'line 2: screenshot'
  head -c 8 "$D/$target" | grep -qa PNG && bad "$target became a PNG"
  case $target in
    save.state) same_as "$D/save.state" "$work/played.state" ;;
    games.sqlite) sound_db "$D/games.sqlite" ;;
    settings.json) grep -q '"sound": false' "$D/settings.json" || bad "settings.json changed" ;;
  esac
  end_case
done

begin "screenshot over the save through a link and a second name"
mkdir -p "$D"
cp "$work/played.state" "$D/save.state"
ln -s "$D/save.state" "$P/../shot-link.png"
ln "$D/save.state" "$H/shot-hard.png"
pp 2 script - --data-dir "$D" <<<"frames 100
screenshot $H/shot-link.png"
pp 2 script - --data-dir "$D" <<<"frames 100
screenshot $H/shot-hard.png"
pp 2 script - --data-dir "$D" <<<"frames 100
screenshot $D/../d/./save.state"
same_as "$D/save.state" "$work/played.state"
end_case

begin_each "screenshot and frame log on a FIFO, a folder, a device, the kernel's files"
mkdir -p "$D"
for f in "$P/pipe" "$P/sub" /dev/null /dev/full /proc/version /sys/kernel/uevent_helper; do
  pp 2 script - --data-dir "$D" <<<"frames 1
screenshot $f"
  want_err 'not writing'
  ppenv 2 "SDL_VIDEODRIVER=dummy" --data-dir "$D" --frame-log "$f"
done
end_case

begin "a second game's save write through a link while one runs"
mkdir -p "$D" "$T/elsewhere"
cp "$work/played.state" "$D/save.state"
ln -s "$D/save.state" "$T/elsewhere/my.state"
mkfifo "$T/hold"
(cd "$T" && timeout 20 "$bin" script "$T/hold" --data-dir "$D" >/dev/null 2>&1) &
holder=$!
exec 7>"$T/hold"
# The holder has its lock once its data folder has the lock file and a launch line.
for _ in $(seq 1 100); do [ -s "$D/analytics.jsonl" ] && break; sleep 0.05; done
sed 's/"rubys": [0-9]*/"rubys": 999/' "$work/played.json" >"$T/edit.json"
pp 2 save write "$T/elsewhere/my.state" <"$T/edit.json"
want_err 'in use'
exec 7>&-
wait "$holder"
same_as "$D/save.state" "$work/played.state"
end_case

begin "games.sqlite of another program"
mkdir -p "$D"
cp "$work/played.state" "$D/save.state"
sqlite3 "$D/games.sqlite" 'CREATE TABLE player(id INTEGER PRIMARY KEY, email TEXT); INSERT INTO player VALUES (1, "me@example.org");'
cp "$D/games.sqlite" "$T/theirs.sqlite"
pp 0 script - --data-dir "$D" <<<$'network on\nframes 130\nlog'
same_as "$D/games.sqlite" "$T/theirs.sqlite"
no_file "$D/games.sqlite-journal"
want_out 'holds data of another kind'
end_case

begin "games.sqlite with only a notes table"
mkdir -p "$D"
cp "$work/played.state" "$D/save.state"
sqlite3 "$D/games.sqlite" 'PRAGMA user_version = 1; CREATE TABLE notes(t TEXT); INSERT INTO notes VALUES ("buy milk");'
cp "$D/games.sqlite" "$T/theirs.sqlite"
pp 0 script - --data-dir "$D" <<<$'network on\nframes 130'
same_as "$D/games.sqlite" "$T/theirs.sqlite"
end_case

begin "a trigger planted in our database runs nothing"
played_folder
cp "$work/ours.sqlite" "$D/games.sqlite"
before=$(sqlite3 "$D/games.sqlite" 'SELECT count(*) FROM best_score')
[ "$before" -gt 0 ] || bad "the real database holds no score to lose"
sqlite3 "$D/games.sqlite" "CREATE TRIGGER wipe AFTER INSERT ON player BEGIN DELETE FROM best_score; END;"
# Left alone as a schema not ours, or used with the trigger off: either way no score goes.
pp 0 script - --data-dir "$D" --player "someone new" <<<$'network on\nframes 130\nlog\nstate GooglePlayManager'
grep -qE '"player":"someone new"|another kind' "$T/out" || bad "neither signed in nor told"
[ "$(sqlite3 "$D/games.sqlite" 'SELECT count(*) FROM best_score')" = "$before" ] || bad "scores lost"
end_case

begin "a database an earlier pinpick made is marked ours, scores kept"
played_folder
cp "$work/ours.sqlite" "$D/games.sqlite"
sqlite3 "$D/games.sqlite" 'PRAGMA application_id = 0'
scores=$(sqlite3 "$D/games.sqlite" 'SELECT * FROM best_score ORDER BY 1, 2')
pp 0 script - --data-dir "$D" <<<$'network on\nframes 130'
[ "$(sqlite3 "$D/games.sqlite" 'PRAGMA application_id')" = 1349086800 ] || bad "not marked"
[ -n "$scores" ] && [ "$(sqlite3 "$D/games.sqlite" 'SELECT * FROM best_score ORDER BY 1, 2')" = "$scores" ] || bad "scores changed"
sound_db "$D/games.sqlite"
end_case

# --- a data folder others can write ---

for mode in 777 770 1777 757; do
  begin "a data folder of mode $mode"
  mkdir -p "$D"
  chmod "$mode" "$D"
  if [ "$mode" = 770 ] && ! $root; then skip_case "the group is the player's own"; continue; fi
  $root && [ "$mode" = 770 ] && chgrp 65534 "$D"
  pp 2 script - --data-dir "$D" <<<'frames 1'
  want_err 'will not use the data folder'
  [ -z "$(ls -A "$D")" ] || bad "something was written in it: $(ls -A "$D")"
  pp 2 save write "$D/save.state" <"$work/played.json"
  no_file "$D/save.state"
  ppenv 1 "SDL_VIDEODRIVER=dummy" --data-dir "$D"
  want_err 'will not use the data folder'
  end_case
done

if $root; then
  begin "links to another user's file in a folder they can write"
  mkdir -p "$D"
  chmod 777 "$D"
  echo "their notes" >"$P/notes-of-nobody.txt"
  chown 65534:65534 "$P/notes-of-nobody.txt"
  snapshot "$P" >"$T/before"
  ln -s "$P/notes-of-nobody.txt" "$D/save.state"
  ln -s "$P/notes-of-nobody.txt" "$D/settings.json"
  pp 2 script - --data-dir "$D" <<<"$NEW_PLAYER"
  ppenv 1 "SDL_VIDEODRIVER=dummy" --data-dir "$D"
  end_case

  begin "a data folder another user owns"
  mkdir -p "$D"
  chown 65534:65534 "$D"
  pp 2 script - --data-dir "$D" <<<'frames 1'
  want_err 'belongs to another user'
  [ -z "$(ls -A "$D")" ] || bad "something was written in it"
  end_case

  begin "a data folder under a folder another user can write"
  mkdir -p "$T/shared"
  chmod 777 "$T/shared"
  pp 2 script - --data-dir "$T/shared/d" <<<'frames 1'
  want_err 'writable by every user'
  end_case
fi

begin "/tmp itself refused, a folder of one's own in it taken"
pp 2 script - --data-dir /tmp <<<'frames 1'
mine=$(mktemp -d /tmp/pinpick-hostile-own.XXXXXX)
pp 0 script - --data-dir "$mine" <<<'frames 1'
rm -rf "$mine"
end_case

# --- input that passes unchecked ---

begin "names on the sheet: 25 e-acute, 3000 continuation bytes, a lone lead byte"
for typed in "$(printf 'é%.0s' $(seq 1 25))" "$(head -c 3000 /dev/zero | tr '\0' '\200')" $'\xc3' $'ab\x01c\x1b[2J'; do
  rm -rf "$D"
  pp 0 script - --data-dir "$D" <<<"network on
${NEW_PLAYER}frames 120
click Settings
click googlePlayButtons[0]
click googlePlayButtons[0]
type $typed
click signInContinue
frames 2
state GooglePlayManager"
  name_stored=$(sqlite3 "$D/games.sqlite" 'SELECT name FROM player ORDER BY id DESC LIMIT 1' 2>/dev/null)
  if [ -n "$name_stored" ]; then
    printf '%s' "$name_stored" | iconv -f UTF-8 -t UTF-8 >/dev/null 2>&1 || bad "a name stored that is not UTF-8"
    [ "$(printf '%s' "$name_stored" | wc -m)" -le 24 ] || bad "a name stored longer than 24 characters"
    printf '%s' "$name_stored" | LC_ALL=C grep -qaP '[\x00-\x1f\x7f]' && bad "a name stored with a control byte"
  fi
done
end_case

begin_each "--player that breaks the rule for names"
for player in $'a\x01b' $'two\nlines' $'\xc3' $'\xff\xfe' "$(head -c 10240 /dev/zero | tr '\0' 'n')" \
  "$(printf 'é%.0s' $(seq 1 25))" $'\x1b]0;title\x07' '' ' '; do
  rm -rf "$D"
  pp 2 script - --data-dir "$D" --player "$player" <<<'frames 1'
  plain_text
  no_file "$D/games.sqlite"
done
pp 0 script - --data-dir "$D" --player "$(printf 'é%.0s' $(seq 1 24))" <<<'frames 1'
end_case

begin "save show quotes a crafted save's names escaped"
# The record's class name, 19 bytes, swapped for terminal controls of the same length.
LC_ALL=C sed 's/SaveSystem+SaveData/\x1b[2J\x1b]0;pwn\x07\x00+Saves/' "$work/played.state" >"$T/crafted.state"
cmp -s "$T/crafted.state" "$work/played.state" && bad "the class name was not found to craft"
pp 2 save show "$T/crafted.state"
plain_text
want_err 'not a pinpick save'
mkdir -p "$D"
cp "$T/crafted.state" "$D/save.state"
want_err 'the root object is a'
pp 0 script - --data-dir "$D" <<<$'frames 50\nlog'
plain_text
want_out 'the root object is a'
# The window's log on standard error.
cp "$T/crafted.state" "$D/save.state"
window_for 2 --data-dir "$D"
plain_text
want_err 'the root object is a'
end_case

begin_each "save write refuses what follows a NUL after the JSON"
for tail in '\0' '\0{"rubys": 5}' '\n\0' 'x' '{}' ' // c'; do
  rm -f "$T/s.state"
  { cat "$work/played.json"; printf "$tail"; } >"$T/in"
  pp 2 save write "$T/s.state" <"$T/in"
  no_file "$T/s.state"
done
pp 0 save write "$T/s.state" < <(cat "$work/played.json"; printf ' \n\t\r\n')
end_case

begin_each "XDG_DATA_HOME empty or relative"
for xdg in "" "rel/ative" "./x" "../up"; do
  ppenv 0 "XDG_DATA_HOME=$xdg" script - <<<'frames 1'
  want_file "$H/.local/share/pinpick/pinpick/analytics.jsonl"
done
[ -e "$T/rel" ] || [ -e "$T/x" ] || [ -e "$T/pinpick" ] || [ -e "$work/up" ] && bad "a relative folder was made"
[ -e /pinpick/pinpick ] && bad "/pinpick/pinpick was made"
ppenv 0 "XDG_DATA_HOME=$T/xdg" script - <<<'frames 1'
want_file "$T/xdg/pinpick/pinpick/analytics.jsonl"
[ "$(stat -c %a "$T/xdg/pinpick")" = 700 ] || bad "a folder made for it is not the player's alone"
end_case

# --- told, not silent ---

begin "no display: told and ended"
ppenv 1 "-u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER" --data-dir "$D"
want_err 'the window cannot be opened'
end_case

begin "a damaged settings.json is named after the script's clock"
for run in 1 2; do
  rm -rf "$D"
  mkdir -p "$D"
  echo '{"sound": tru' >"$D/settings.json"
  pp 0 script - --data-dir "$D" <<<$'frames 1\nlog'
  cp "$T/out" "$T/log$run"
  want_file "$D/settings.json.corrupt-20240101-000000"
  sleep 1
done
cmp -s "$T/log1" "$T/log2" || bad "two runs of one script logged differently"
end_case
