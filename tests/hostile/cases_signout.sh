# A sign-out that cannot be written (the disk fills while the game runs): told on the notice card,
# kept for the run, and written once the disk has room again before the game ends, so that the
# next start does not sign the player in again.

if $root && command -v unshare >/dev/null; then
  begin "a sign-out on a disk that filled while the game ran"
  mkdir -p "$D"
  cat >"$T/signout.sh" <<'EOF2'
#!/bin/sh
d=$1 bin=$2 work=$3 t=$4
cp "$work/played.state" "$d/save.state"
cp "$work/ours.sqlite" "$d/games.sqlite"
mkfifo "$t/lines"
"$bin" script "$t/lines" --data-dir "$d" >"$t/run" 2>&1 &
game=$!
exec 3>"$t/lines"
printf 'network on\nframes 130\nclick Settings\n' >&3
sleep 1
cat /dev/zero >"$d/filler" 2>/dev/null
printf 'click googlePlayButtons[0]\nframes 30\nlog\nstate GooglePlayManager\n' >&3
sleep 1
rm -f "$d/filler"
printf 'frames 30\n' >&3
exec 3>&-
wait $game
echo "status $?"
printf 'network on\nframes 130\nstate GooglePlayManager\n' | "$bin" script - --data-dir "$d" |
  grep -o '"signedIn":[a-z]*' | sed 's/^/next start /'
EOF2
  chmod +x "$T/signout.sh"
  unshare -m sh -c 'mount -t tmpfs -o size=200k,mode=700 tmpfs "$0" && "$@"' "$D" "$T/signout.sh" "$D" "$bin" \
    "$work" "$T" >"$T/out" 2>"$T/err"
  grep -qx 'status 0' "$T/out" || bad "the run: $(cat "$T/out" "$T/err" | head -c 300)"
  if grep -q '"signedIn":false' "$T/run"; then
    grep -q 'Notice:.*sign' "$T/run" || bad "a sign-out that could not be written was not told"
    grep -q 'next start "signedIn":true' "$T/out" && bad "the next start signed the player in again"
  fi
  end_case
else
  begin "a sign-out on a disk that filled while the game ran"
  skip_case "needs root for a small disk of its own"
fi
