#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. Arguments go to pinpick.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# A player's newer compiler may warn where ours does not: that is no reason not to play.
cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
cmake --build --preset release --target pinpick
exec ./build/release/pinpick "$@"
