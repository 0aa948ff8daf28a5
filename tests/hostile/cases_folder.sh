# The data folder: links, FIFOs and folders in place of its files, /dev/full behind them, a
# folder that cannot be written, a full disk. What is no file of the game's is left as it is and
# the player told; nothing is reported done that was not.

# A folder with the real save, where each of the game's files in turn is something else.
begin "the game's files as FIFOs, folders, devices and loops"
for file in save.state settings.json analytics.jsonl games.sqlite pinpick.lock; do
  for kind in fifo folder devfull devnull loop; do
    sub_begin "$file as $kind"
    rm -rf "$D"
    played_folder
    [ "$file" = save.state ] && rm "$D/save.state"
    case $kind in
      fifo) mkfifo "$D/$file" ;;
      folder) mkdir "$D/$file"; echo mine >"$D/$file/inside" ;;
      devfull) ln -s /dev/full "$D/$file" ;;
      devnull) ln -s /dev/null "$D/$file" ;;
      loop) ln -s "$file" "$D/$file" ;;
    esac
    ls -la "$D/$file" >"$T/was" 2>&1
    # A second script after the first: what the first left must not stop the next.
    start=$'frames 130\n'
    [ "$file" = save.state ] && start=$NEW_PLAYER
    pp "0|1" script - --data-dir "$D" <<<"network on
${start}click Settings
click soundToggle
log"
    if [ "$file" = pinpick.lock ]; then
      [ "$rc" = 1 ] && want_err 'cannot lock' || bad "a lock file that is $kind was taken"
    else
      [ "$rc" = 0 ] || bad "exit $rc"
    fi
    plain_text
    ls -la "$D/$file" 2>&1 | cmp -s - "$T/was" || bad "it changed: $(ls -la "$D/$file" 2>&1 | head -3)"
    [ "$kind" = folder ] && { [ "$(cat "$D/$file/inside" 2>/dev/null)" = mine ] || bad "the folder's file changed"; }
    sub_end
  done
done
end_case

begin "SQLite's journal beside games.sqlite a FIFO, a folder, a link to a device"
for kind in fifo folder devfull; do
  sub_begin "$kind"
  rm -rf "$D"
  played_folder
  cp "$work/ours.sqlite" "$D/games.sqlite"
  case $kind in
    fifo) mkfifo "$D/games.sqlite-journal" ;;
    folder) mkdir "$D/games.sqlite-journal"; echo mine >"$D/games.sqlite-journal/inside" ;;
    devfull) ln -s /dev/full "$D/games.sqlite-journal" ;;
  esac
  pp 0 script - --data-dir "$D" <<<$'network on\nframes 130\nlog\nstate GooglePlayManager'
  grep -q '"signedIn":true' "$T/out" || want_out 'Achievements and leaderboards are off'
  [ -c /dev/full ] || bad "/dev/full is no longer a device"
  [ "$kind" = folder ] && { [ "$(cat "$D/games.sqlite-journal/inside" 2>/dev/null)" = mine ] || bad "the folder's file changed"; }
  # Without what stood in the journal's place, the database is as sound as the game found it.
  rm -rf "$D/games.sqlite-journal"
  sound_db "$D/games.sqlite"
  sub_end
done
end_case

begin "the data folder itself a link, a file, a FIFO, a dangling link, a loop"
sub_begin "a link to a folder"
mkdir -p "$T/real"
ln -s "$T/real" "$D"
pp 0 script - --data-dir "$D" <<<'frames 1'
want_file "$T/real/analytics.jsonl"
[ -L "$D" ] || bad "the link was replaced"
sub_end
for kind in file fifo loop device; do
  sub_begin "$kind"
  rm -rf "$D"
  case $kind in
    file) echo mine >"$D" ;;
    fifo) mkfifo "$D" ;;
    loop) ln -s d "$D" ;;
    device) ln -s /dev/null "$D" ;;
  esac
  ls -la "$D" >"$T/was"
  pp "1|2" script - --data-dir "$D" <<<'frames 1'
  want_err 'data folder'
  ls -la "$D" | cmp -s - "$T/was" || bad "it changed"
  ppenv "1|2" "SDL_VIDEODRIVER=dummy" --data-dir "$D"
  sub_end
done
end_case

if $root && command -v unshare >/dev/null; then
  # A small disk of its own, in a mount namespace that ends with the run: mount table and
  # folder as before afterwards.
  on_small_disk() {  # on_small_disk SIZE COMMAND...
    local size=$1
    shift
    unshare -m sh -c 'mount -t tmpfs -o size='"$size"',mode=700 tmpfs "$0" && "$@"' "$D" "$@"
  }

  begin "a full disk: every save point tells, nothing is lost"
  mkdir -p "$D"
  cat >"$T/fill.sh" <<'EOF'
#!/bin/sh
# On the small disk: the game's files, then the disk filled, then the game played to its saves.
d=$1 bin=$2 work=$3
cp "$work/played.state" "$d/save.state"
printf '{"sound": true}\n' >"$d/settings.json"
printf 'network on\nframes 1\n' | "$bin" script - --data-dir "$d" >/dev/null 2>&1
cp "$d/save.state" "$d/../saved-before" 2>/dev/null
cat /dev/zero >"$d/filler" 2>/dev/null
{
  printf 'network on\nframes 130\nclick Settings\nclick soundToggle\nclick CloseSettings\nframes 30\n'
  printf 'click GoToChest\nclick startChestButton\n'
  for i in 1 2 3 4 5 6; do printf 'until-inside\ntap\n'; done
  printf 'frames 10\nlog\nstate\n'
} | timeout 30 "$bin" script - --data-dir "$d"
echo "status $?"
rm -f "$d/filler"
"$bin" save show "$d/save.state" >/dev/null && echo "save decodes"
cmp -s "$d/save.state" "$work/played.state" && echo "save as before"
printf '%s\n' "$(cat "$d/settings.json")"
ls -a "$d"
EOF
  chmod +x "$T/fill.sh"
  on_small_disk 200k "$T/fill.sh" "$D" "$bin" "$work" >"$T/out" 2>"$T/err"
  grep -q 'status 0' "$T/out" || bad "the run on a full disk: $(grep status "$T/out") $(head -c 300 "$T/err")"
  grep -q 'save decodes' "$T/out" || bad "the save does not decode after a full disk"
  grep -q 'could not be saved' "$T/out" || bad "the failed save was not told"
  grep -q 'settings could not be saved' "$T/out" || bad "the failed settings write was not told"
  grep -qE '^[a-z.]+\.tmp-[0-9]+$' "$T/out" && bad "a temporary file was left on the full disk"
  plain_text
  end_case

  begin "a full disk under games.sqlite: sign-in, scores, sign-out"
  cat >"$T/fill.sh" <<'EOF'
#!/bin/sh
d=$1 bin=$2 work=$3
cp "$work/played.state" "$d/save.state"
cp "$work/ours.sqlite" "$d/games.sqlite"
cat /dev/zero >"$d/filler" 2>/dev/null
printf 'network on\nframes 130\nclick Settings\nclick googlePlayButtons[0]\nframes 10\nlog\nstate GooglePlayManager\n' |
  timeout 30 "$bin" script - --data-dir "$d"
echo "status $?"
rm -f "$d/filler"
sqlite3 "$d/games.sqlite" 'PRAGMA integrity_check; SELECT name, signed_out FROM player'
printf 'network on\nframes 130\nstate GooglePlayManager\n' | timeout 30 "$bin" script - --data-dir "$d"
EOF
  chmod +x "$T/fill.sh"
  mkdir -p "$D"
  on_small_disk 100k "$T/fill.sh" "$D" "$bin" "$work" >"$T/out" 2>"$T/err"
  grep -q 'status 0' "$T/out" || bad "the run on a full disk: $(head -c 300 "$T/err")"
  grep -qx ok "$T/out" || bad "games.sqlite is not sound after a full disk"
  # A sign-out that could not be written is told, and not shown as done at the next start.
  if ! grep -q 'could not\|cannot\|not be written\|disk' "$T/out"; then
    grep -q 'player|0' "$T/out" && bad "a sign-out that was not written was shown as done, not told"
  fi
  end_case
fi

if $root; then
  # The game as an ordinary player, who can not write a folder of mode 500.
  as_player() { setpriv --reuid=65534 --regid=65534 --clear-groups "$@"; }
  begin "a data folder the player cannot write"
  mkdir -p "$D"
  cp "$work/played.state" "$D/save.state"
  chown -R 65534:65534 "$D"
  chmod 500 "$D"
  chmod 711 "$work" "$T"
  PP_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups" pp 1 script - --data-dir "$D" <<<'frames 1'
  want_err 'cannot lock'
  same_as "$D/save.state" "$work/played.state"
  PP_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups" pp 1 save write "$D/save.state" <"$work/played.json"
  same_as "$D/save.state" "$work/played.state"
  PP_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups" pp 0 save show "$D/save.state"
  # Writable folder, unreadable and unwritable save: left alone, nothing saved, the player told.
  chmod 700 "$D"
  chmod 000 "$D/save.state"
  PP_PREFIX="setpriv --reuid=65534 --regid=65534 --clear-groups" pp 0 script - --data-dir "$D" <<<$'frames 50\nlog'
  want_out 'cannot be read'
  chmod 600 "$D/save.state"
  same_as "$D/save.state" "$work/played.state"
  end_case
fi

begin "the save a second name of a file of the player's"
played_folder
cp "$work/played.state" "$P/my-copy.state"
touch -d '2020-02-02' "$P/my-copy.state"
snapshot "$P" >"$T/before"
rm "$D/save.state"
ln "$P/my-copy.state" "$D/save.state"
{
  printf 'frames 130\nclick GoToChest\nclick startChestButton\n'
  for _ in 1 2 3 4 5 6; do printf 'until-inside\ntap\n'; done
  printf 'frames 5\n'
} >"$T/script"
pp 0 script "$T/script" --data-dir "$D"
cmp -s "$D/save.state" "$work/played.state" && bad "the game did not save"
decodes "$D/save.state"
end_case

begin_each "the default data folder under odd HOME and XDG_DATA_HOME"
echo file >"$T/a-file"
for envs in "-u HOME" "HOME=relative" "HOME=$T/none/at/all" "HOME=$T/a-file" "XDG_DATA_HOME=$T/a-file" \
  "XDG_DATA_HOME=/proc" "XDG_DATA_HOME=/dev/null" "HOME=/proc/self" "HOME=$P/pipe"; do
  ppenv "0|1|2" "$envs" script - <<<'frames 1'
  plain_text
  [ "$rc" = 0 ] || want_err 'data folder'
done
[ -e "$T/relative" ] && bad "a folder was made under a relative HOME"
end_case

if $root && command -v unshare >/dev/null; then
  begin "a data folder on a disk mounted read-only"
  mkdir -p "$D"
  cat >"$T/ro.sh" <<'EOF2'
#!/bin/sh
d=$1 bin=$2 work=$3
cp "$work/played.state" "$d/save.state"
printf '{"sound": true}\n' >"$d/settings.json"
printf 'frames 1\n' | "$bin" script - --data-dir "$d" >/dev/null 2>&1
mount -o remount,ro "$d"
printf 'network on\nframes 130\nclick Settings\nclick soundToggle\nlog\n' | timeout 30 "$bin" script - --data-dir "$d"
echo "status $?"
cmp -s "$d/save.state" "$work/played.state" && echo "save as before"
EOF2
  chmod +x "$T/ro.sh"
  unshare -m sh -c 'mount -t tmpfs -o size=1m,mode=700 tmpfs "$0" && "$@"' "$D" "$T/ro.sh" "$D" "$bin" "$work" \
    >"$T/out" 2>"$T/err"
  grep -qE '^status (0|1)$' "$T/out" || bad "on a read-only disk: $(grep status "$T/out") $(head -c 200 "$T/err")"
  grep -q 'save as before' "$T/out" || bad "the save changed"
  grep -q '^status 0' "$T/out" && ! grep -q 'could not be saved\|cannot be written\|read-only' "$T/out" &&
    bad "a read-only disk was not told"
  end_case
fi
