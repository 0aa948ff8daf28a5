# settings.json: wrong types, deep nesting, huge numbers, links, what is no file. A damaged file
# is kept aside byte for byte and the defaults used; one that cannot be read is left alone.

# The settings file $T/in as settings.json, a script that switches the sound (a settings write),
# and what became of it: "kept" (read, then rewritten), "aside" (moved aside whole) or "alone".
try_settings() {
  local label=$1 want=$2
  sub_begin "$label"
  rm -rf "$D"
  played_folder
  cp "$T/in" "$D/settings.json"
  pp 0 script - --data-dir "$D" <<<$'frames 130\nclick Settings\nclick soundToggle\nlog'
  plain_text
  case $want in
    aside)
      same_as "$D/settings.json.corrupt-20240101-000000" "$T/in"
      want_out 'settings were damaged'
      ;;
    kept)
      no_file "$D/settings.json.corrupt-20240101-000000"
      ;;
  esac
  sub_end
}

begin "settings.json of every wrong shape"
sub_count=0
deep=$(head -c 30000 /dev/zero | tr '\0' '['; head -c 30000 /dev/zero | tr '\0' ']')
deep_obj=$(for _ in $(seq 1 5000); do printf '{"a":'; done; printf 1; head -c 5000 /dev/zero | tr '\0' '}')
while IFS='|' read -r want text; do
  printf '%b' "$text" >"$T/in"
  try_settings "$(printf '%s' "$text" | head -c 60)" "$want"
done <<'EOF'
aside|
aside|   \n
aside|null
aside|[]
aside|"sound"
aside|42
aside|{"sound": tru
aside|{"sound": true,}
aside|{"sound": "\xff"}
kept|\xef\xbb\xbf{"sound": true}
aside|{"sound": true} trailing
kept|{"sound": true}\0
kept|{}
kept|{"sound": "yes", "fullscreen": 1, "window": []}
kept|{"sound": null, "fullscreen": {}, "window": "540x960"}
kept|{"window": {"width": "540", "height": 960, "x": 0, "y": 0}}
aside|{"window": {"width": 1e400, "height": 960, "x": 0, "y": 0}}
kept|{"window": {"width": 99999999999999999999999, "height": -99999999999999999999, "x": 1.5, "y": -0}}
kept|{"window": {"width": 9223372036854775807, "height": 9223372036854775808, "x": -9223372036854775808, "y": 0}}
kept|{"window": {"width": 16384, "height": 16384, "x": 2147483647, "y": -2147483648}}
kept|{"sound": true, "sound": false, "sound": "x"}
kept|{"sound": false, "extra": {"deep": [1, 2, {"x": null}]}}
kept|{"\\u0000": 1}
aside|{"\\ud800": 2}
EOF
printf '%s' "$deep" >"$T/in"
try_settings "nested 30000 arrays deep" aside
printf '{"sound": false, "x": %s}' "$deep_obj" >"$T/in"
try_settings "an object 5000 deep inside" kept
head -c 70000 /dev/zero | tr '\0' ' ' >"$T/in"
printf '{}' >>"$T/in"
try_settings "past 64 KiB" aside
head -c 4000 /dev/urandom >"$T/in"
try_settings "random bytes" aside
end_case

begin "settings.json a link, a FIFO, a folder, a device, unreadable"
for kind in fifo folder devnull devfull unreadable link-dangling link-loop link-folder; do
  sub_begin "$kind"
  rm -rf "$D"
  played_folder
  case $kind in
    fifo) mkfifo "$D/settings.json" ;;
    folder) mkdir "$D/settings.json" ;;
    devnull) ln -s /dev/null "$D/settings.json" ;;
    devfull) ln -s /dev/full "$D/settings.json" ;;
    unreadable) echo '{"sound": false}' >"$D/settings.json"; chmod 000 "$D/settings.json" ;;
    link-dangling) ln -s "$D/elsewhere.json" "$D/settings.json" ;;
    link-loop) ln -s settings.json "$D/settings.json" ;;
    link-folder) ln -s "$P/sub" "$D/settings.json" ;;
  esac
  ls -la "$D/settings.json" >"$T/was" 2>&1
  pp 0 script - --data-dir "$D" <<<$'frames 130\nclick Settings\nclick soundToggle\nlog'
  case $kind in
    link-dangling) want_file "$D/elsewhere.json" ;;
    unreadable) [ "$(stat -c %a "$D/settings.json")" = 0 ] || bad "its mode changed"
      grep -q false "$D/settings.json" || bad "it was replaced" ;;
    *) ls -la "$D/settings.json" 2>&1 | cmp -s - "$T/was" || bad "it changed: $(ls -la "$D/settings.json")" ;;
  esac
  [ "$kind" = link-dangling ] || want_out 'settings'
  sub_end
done
end_case

begin "settings.json a link to a file of the player's that holds settings"
mkdir -p "$D"
played_folder
printf '{"sound": true}\n' >"$T/my-settings.json"
ln -s "$T/my-settings.json" "$D/settings.json"
pp 0 script - --data-dir "$D" <<<$'frames 130\nclick Settings\nclick soundToggle'
[ -L "$D/settings.json" ] || bad "the link was replaced"
grep -q '"sound": false' "$T/my-settings.json" || bad "the file it names was not written"
end_case
