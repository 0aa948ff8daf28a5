#!/usr/bin/env bash
# Installs what is missing, builds, and starts the game in a window. Arguments go to pinpick.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target pinpick
exec ./build/release/pinpick "$@"
