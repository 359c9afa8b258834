#!/usr/bin/env bash
# Fails when a C++ source differs from the project's clang-format style; prints the files that do.
# Fix them with: git ls-files '*.cpp' '*.h' | xargs clang-format -i
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
bad=$(git ls-files -z '*.cpp' '*.h' | xargs -0 -n 50 -P "$(nproc)" clang-format --dry-run 2>&1 |
  sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: warning:.*/\1/p' | sort -u)
if [[ -n "$bad" ]]; then
  echo "These files differ from .clang-format:"
  echo "$bad"
  exit 1
fi
