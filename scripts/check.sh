#!/usr/bin/env bash
# The house style, checked: clang-format on every C++ file, and clang-tidy
# with the checks of .clang-tidy over the sources of the build in BUILD_DIR
# (default: build); compiler warnings are left to the compiler. Fails on a
# finding.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}

git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
echo "clang-format: clean"

[ -f "$dir/compile_commands.json" ] || { echo "no $dir/compile_commands.json: build first" >&2; exit 1; }
run-clang-tidy -p "$dir" -j "$(nproc)" -quiet -extra-arg=-Wno-everything \
  "$(pwd)/(platform|MCGA|demos|host|main|tools|devel|examples)/" > "$dir/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$dir/clang-tidy.log" | sort -u | head -50
  echo "clang-tidy: findings above (whole log in $dir/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: clean"
