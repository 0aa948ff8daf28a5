# games.sqlite: damaged, locked by another process, another program's, a later version's. A
# damaged file of ours is kept aside byte for byte and a new one started; another's is left as it
# is, byte for byte; every case ends with the game told and the database (if any) sound.

# $T/g.sqlite as games.sqlite; the game signs in and reports a win. What became of the file:
# "aside" (kept aside, a new one made), "alone" (byte for byte as it was), "used" (opened), or
# "any" of them.
try_db() {
  local label=$1 want=$2
  sub_begin "$label"
  rm -rf "$D"
  played_folder
  cp "$T/g.sqlite" "$D/games.sqlite"
  {
    printf 'network on\nframes 130\nclick GoToChest\nclick startChestButton\n'
    for _ in 1 2 3 4 5 6; do printf 'until-inside\ntap\n'; done
    printf 'frames 5\nlog\nstate GooglePlayManager\n'
  } >"$T/script"
  pp 0 script "$T/script" --data-dir "$D"
  plain_text
  # Moved aside under a name from the script's clock, at the moment the store opened.
  local aside
  aside=$(ls "$D"/games.sqlite.corrupt-* 2>/dev/null | head -1)
  case $want in
    aside)
      [ -n "$aside" ] && same_as "$aside" "$T/g.sqlite" || bad "not kept aside"
      sound_db "$D/games.sqlite"
      want_out 'damaged'
      ;;
    alone)
      same_as "$D/games.sqlite" "$T/g.sqlite"
      want_out 'Achievements and leaderboards are off'
      ;;
    used)
      sound_db "$D/games.sqlite"
      want_out '"signedIn":true'
      ;;
    any)
      # Kept aside with a new one made, left alone with the service off, or used: never lost.
      if [ -n "$aside" ]; then
        same_as "$aside" "$T/g.sqlite"
        sound_db "$D/games.sqlite"
      elif grep -q 'Achievements and leaderboards are off' "$T/out"; then
        same_as "$D/games.sqlite" "$T/g.sqlite"
      else
        sound_db "$D/games.sqlite"
      fi
      ;;
  esac
  sub_end
}

begin "games.sqlite damaged, cut, of another kind"
: >"$T/g.sqlite"
try_db "empty" used
printf 'x' >"$T/g.sqlite"
try_db "one byte" aside
head -c 100 "$work/ours.sqlite" >"$T/g.sqlite"
try_db "its header only" any
head -c 5000 "$work/ours.sqlite" >"$T/g.sqlite"
try_db "cut inside its first page" any
head -c 20000 "$work/ours.sqlite" >"$T/g.sqlite"
try_db "cut between pages" any
head -c 32768 /dev/zero >"$T/g.sqlite"
try_db "zeros" aside
head -c 32768 /dev/urandom >"$T/g.sqlite"
try_db "random bytes" aside
printf 'SQLite format 3\0' >"$T/g.sqlite"
head -c 4000 /dev/urandom >>"$T/g.sqlite"
try_db "SQLite's magic, then random bytes" any
# A flip in every page and in the header's fields.
pages=$(($(stat -c %s "$work/ours.sqlite") / 4096))
for at in 16 18 21 24 28 32 44 56 68 96 100 200 $(seq 4096 4096 $((pages * 4096 - 1))) $(seq 4200 4096 $((pages * 4096 - 1))); do
  cp "$work/ours.sqlite" "$T/g.sqlite"
  printf '\377\377\377\377' | dd of="$T/g.sqlite" bs=1 seek="$at" conv=notrunc status=none
  try_db "four bytes at $at flipped to 0xff" any
done
sqlite3 "$T/g.sqlite.new" 'PRAGMA application_id = 1349086800; PRAGMA user_version = 2; CREATE TABLE future(x);'
mv "$T/g.sqlite.new" "$T/g.sqlite"
try_db "a later pinpick's" alone
cp "$work/ours.sqlite" "$T/g.sqlite"
sqlite3 "$T/g.sqlite" 'PRAGMA application_id = 0; CREATE TABLE extra(x);'
try_db "unmarked, our tables and one more" alone
cp "$work/ours.sqlite" "$T/g.sqlite"
sqlite3 "$T/g.sqlite" 'PRAGMA application_id = 1179208001'
try_db "another program's mark on our tables" alone
sqlite3 "$T/g.sqlite.new" 'CREATE TABLE moz_places(id INTEGER PRIMARY KEY, url TEXT); INSERT INTO moz_places(url) VALUES ("https://example.org");'
mv "$T/g.sqlite.new" "$T/g.sqlite"
try_db "a browser's history" alone
cp "$work/ours.sqlite" "$T/g.sqlite"
sqlite3 "$T/g.sqlite" 'PRAGMA journal_mode = WAL; INSERT INTO player(name) VALUES ("walker");' >/dev/null
try_db "ours, in WAL mode" used
cp "$work/ours.sqlite" "$T/g.sqlite"
sqlite3 "$T/g.sqlite" 'CREATE VIEW v AS SELECT * FROM player;'
try_db "ours with a view planted" alone
end_case

begin "games.sqlite locked by another process"
for how in "BEGIN EXCLUSIVE" "BEGIN IMMEDIATE" "BEGIN; SELECT * FROM player"; do
  sub_begin "$how"
  rm -rf "$D"
  played_folder
  cp "$work/ours.sqlite" "$D/games.sqlite"
  mkfifo "$T/hold"
  # The other process holds its transaction open while its input stays open.
  (sqlite3 "$D/games.sqlite" <"$T/hold" >/dev/null 2>&1) &
  other=$!
  exec 8>"$T/hold"
  printf '%s;\n' "$how" >&8
  sleep 0.3
  pp 0 script - --data-dir "$D" <<<$'network on\nframes 130\nlog\nstate GooglePlayManager'
  plain_text
  grep -q '"signedIn":true' "$T/out" || want_out 'Achievements and leaderboards are off'
  printf 'ROLLBACK;\n' >&8
  exec 8>&-
  wait "$other"
  rm -f "$T/hold"
  [ -z "$(ls "$D"/games.sqlite.corrupt-* 2>/dev/null)" ] || bad "a sound database was kept aside"
  sound_db "$D/games.sqlite"
  [ "$(sqlite3 "$D/games.sqlite" 'SELECT count(*) FROM best_score')" -ge 1 ] || bad "scores lost"
  sub_end
done
end_case
