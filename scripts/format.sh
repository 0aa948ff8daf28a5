#!/usr/bin/env bash
# Formats every C++ file of the project with the repository's .clang-format.
#   scripts/format.sh           rewrites the files in place
#   scripts/format.sh --check   changes nothing; lists the files that differ, exits 1 if any do
set -euo pipefail
cd "$(dirname "$0")/.."

check=0
case "${1:-}" in
  "") ;;
  --check) check=1 ;;
  *)
    echo "usage: $0 [--check]" >&2
    exit 2
    ;;
esac

if ! command -v clang-format >/dev/null; then
  echo "clang-format is missing: run scripts/install-deps.sh" >&2
  exit 2
fi

# The tracked sources only: build folders and generated files are left alone.
mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.cc' '*.hpp')

if [ "$check" -eq 0 ]; then
  clang-format -i --style=file -- "${files[@]}"
  exit 0
fi

differ=0
for f in "${files[@]}"; do
  if ! clang-format --style=file --dry-run --Werror -- "$f" >/dev/null 2>&1; then
    echo "$f"
    differ=1
  fi
done
if [ "$differ" -ne 0 ]; then
  echo "these files differ from .clang-format; run scripts/format.sh" >&2
fi
exit "$differ"
