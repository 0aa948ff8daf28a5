#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: the release build, then the
# debug build under AddressSanitizer and UndefinedBehaviorSanitizer, then the browser build
# (scripts/web.sh) and its tests in headless chromium and under Node against the release build.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
for preset in release debug; do
  cmake --preset "$preset"
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
./scripts/web.sh
ctest --preset web
