#!/usr/bin/env bash
# The hostile sweep: the program run as a careless or hostile player would run it, on bad
# arguments, bad script lines, damaged and planted files, links, FIFOs, devices, folders others
# can write, a full disk and kills in the middle of a save. Every case runs in a folder of its
# own beside a planted tree of the player's files, which must come out byte for byte; each
# checks the exit status and what the program says.
#
#   hostile.sh PINPICK [GROUP...]     groups: issue args script saves settings folder games
#                                     analytics kills window signout (the default), and long
#
# Cases that need root (another user's files, a small disk) or an X server are skipped
# without them. HOSTILE_KILLS sets the kill rounds (default 60), HOSTILE_VERBOSE=1 names every
# case, HOSTILE_KEEP=1 keeps the folders. Exits 1 when a case was mishandled.
set -u

bin=$(realpath "$1")
shift
groups=${*:-issue args script saves settings folder games analytics kills window signout}
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=lib.sh
. "$here/lib.sh"

for tool in sqlite3 timeout setpriv; do
  command -v "$tool" >/dev/null || { echo "hostile.sh: $tool is missing: run scripts/install-deps.sh" >&2; exit 2; }
done
work=$(mktemp -d "${TMPDIR:-/tmp}/pinpick-hostile.XXXXXX")
chmod 700 "$work"
cleanup() {
  chmod -R u+rwX "$work" 2>/dev/null
  [ -n "${HOSTILE_KEEP:-}" ] || rm -rf "$work"
}
trap cleanup EXIT
# For the sanitizer build: the window under X keeps what libdbus allocated to the end.
export LSAN_OPTIONS="suppressions=$here/lsan.supp${LSAN_OPTIONS:+:$LSAN_OPTIONS}"
root=false
[ "$(id -u)" = 0 ] && root=true

make_real_save || { echo "hostile.sh: the game made no save to start from" >&2; exit 2; }

for group in $groups; do
  # shellcheck source=/dev/null
  . "$here/cases_$group.sh"
done

echo "hostile sweep: $tried cases tried, $mishandled mishandled, $skipped skipped"
if [ "$mishandled" -gt 0 ]; then
  printf '  %s\n' "${failed_names[@]}"
  exit 1
fi
exit 0
