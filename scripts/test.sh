#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: a release build with GCC, a
# release build with clang (the fuzz target built too), and a debug build with GCC under
# AddressSanitizer and UndefinedBehaviorSanitizer, warnings errors in all three, so that nothing
# only one compiler takes gets in; then the browser build (scripts/web.sh) and its tests in
# headless chromium and under Node against the release build. Build folders are kept: a second
# run rebuilds only what changed, and ccache gives a fresh clone what an earlier build made of
# the same sources.
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# As many jobs as this machine has cores (ninja picks its own from the same count).
jobs="$(nproc)"
export CTEST_PARALLEL_LEVEL="${CTEST_PARALLEL_LEVEL:-$jobs}"
for preset in release clang-release debug; do
  echo "== $preset"
  cmake --preset "$preset" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
./scripts/web.sh
ctest --preset web
