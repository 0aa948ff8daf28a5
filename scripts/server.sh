#!/usr/bin/env bash
# Installs what is missing, builds, and runs the games server on its embedded default: a SQLite
# database in its data folder (~/.local/share/pinpick-server), listening on 127.0.0.1:8787.
# Arguments go to pinpick-server (e.g. --listen 127.0.0.1:9000 --workers 4); Ctrl-C stops it.
# With --cluster N [...], runs N nodes over PostgreSQL and Redis behind nginx instead (see
# scripts/cluster.sh for its options).
set -euo pipefail
cd "$(dirname "$0")/.."
./scripts/install-deps.sh
# A newer compiler may warn where ours does not: that is no reason not to serve.
cmake --preset release -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF >/dev/null
cmake --build --preset release --target pinpick-server
if [ "${1:-}" = "--cluster" ]; then shift; exec ./scripts/cluster.sh "$@"; fi
exec ./build/release/pinpick-server "$@"
