#!/bin/sh
# Installs the game into a fresh prefix as `cmake --install` would for a player, checks that
# every file landed in its standard place, and runs the desktop's own validators on the entry
# and the metadata.
#   check_install.sh CMAKE BUILD_DIR APP_ID "SIZES"
set -eu
cmake=$1 build=$2 id=$3 sizes=$4

fail() { echo "FAIL: $*" >&2; exit 1; }
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || fail "$tool is missing: run scripts/install-deps.sh"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/pinpick install.XXXXXX")  # a space, as in many home folders
prefix=$work/prefix
# cmake --install writes the list of what it installed into the build tree, where the player's
# own install keeps the list that removing it needs: put that back afterwards.
manifest=$build/install_manifest.txt
if [ -e "$manifest" ]; then cp -p "$manifest" "$work/manifest"; fi
restore() {
  if [ -e "$work/manifest" ]; then cp -p "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
  rm -rf "$work"
}
trap restore EXIT
"$cmake" --install "$build" --prefix "$prefix" >"$work/log" 2>&1 || { cat "$work/log"; fail "cmake --install"; }

share=$prefix/share
[ -x "$prefix/bin/pinpick" ] || fail "no bin/pinpick"
"$prefix/bin/pinpick" --version >/dev/null || fail "the installed game does not run"

for page in privacy terms; do
  file=$share/pinpick/pages/$page.html
  [ -s "$file" ] || fail "no $file"
  # Readable offline: nothing is fetched from anywhere, and the version is filled in.
  if grep -n -i -E '(src|href)="[a-z]+:|url\(|@import|@PROJECT_VERSION@' "$file"; then
    fail "$page.html refers to something outside itself"
  fi
done
grep -q 'pinpick.lock' "$share/pinpick/pages/privacy.html" || fail "the privacy policy does not name the lock file"

desktop=$share/applications/$id.desktop
metainfo=$share/metainfo/$id.metainfo.xml
[ -s "$desktop" ] || fail "no $desktop"
[ -s "$metainfo" ] || fail "no $metainfo"
grep -qx "Icon=$id" "$desktop" || fail "the desktop entry does not name the icon $id"

svg=$share/icons/hicolor/scalable/apps/$id.svg
[ -s "$svg" ] || fail "no $svg"
for size in $sizes; do
  png=$share/icons/hicolor/${size}x$size/apps/$id.png
  [ -s "$png" ] || fail "no $png"
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  dims=$(od -An -tu1 -j16 -N8 "$png" | awk '{ printf "%d %d", ($1*16777216)+($2*65536)+($3*256)+$4, ($5*16777216)+($6*65536)+($7*256)+$8 }')
  [ "$dims" = "$size $size" ] || fail "$png is $dims, not $size x $size"
done

desktop-file-validate "$desktop" || fail "desktop-file-validate"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
echo "installed and valid: $id"
