#!/usr/bin/env bash
# Every test of the build has a name a person can read in ctest's output:
# at most 100 characters of printable ASCII (no parameter bytes).
#   tests/test_names.sh BUILD_DIR
set -euo pipefail
names=$(ctest --test-dir "$1" -N | sed -n 's/^ *Test *#[0-9]*: //p')
[ -n "$names" ] || { echo "no tests listed in $1" >&2; exit 1; }
bad=$(printf '%s\n' "$names" | LC_ALL=C awk 'length($0) > 100 || /[^ -~]/')
if [ -n "$bad" ]; then
  echo "test names over 100 characters or with bytes that are not text:" >&2
  printf '%s\n' "$bad" >&2
  exit 1
fi
