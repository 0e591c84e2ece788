#!/usr/bin/env bash
# The house style, checked: the layers (scripts/layers.sh), clang-format on
# every C++ file, and clang-tidy with the checks of .clang-tidy over the
# sources of the build in BUILD_DIR (default: build); compiler warnings are
# left to the compiler. Fails on a finding.
#   scripts/check.sh           all three
#   scripts/check.sh --quick   the layers and clang-format, no build needed
#   scripts/check.sh --tidy    clang-tidy only
#   scripts/check.sh --help    this text
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
mode=${1:-}
case "$mode" in
  "" | --quick | --tidy) ;;
  -h | --help) sed -n '2,9s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: $0 [--quick | --tidy | --help]" >&2; exit 64 ;;
esac

if [ "$mode" != --tidy ]; then
  scripts/layers.sh
  git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run -Werror
  echo "clang-format: clean"
fi
[ "$mode" = --quick ] && exit 0

[ -f "$dir/compile_commands.json" ] || { echo "no $dir/compile_commands.json: build first" >&2; exit 1; }
run-clang-tidy -p "$dir" -j "$(nproc)" -quiet -extra-arg=-Wno-everything \
  "$(pwd)/(platform|MCGA|demos|host|main|tools|devel|examples)/" > "$dir/clang-tidy.log" 2>&1 || {
  grep -E "(warning|error):" "$dir/clang-tidy.log" | sort -u | head -50
  echo "clang-tidy: findings above (whole log in $dir/clang-tidy.log)" >&2
  exit 1
}
echo "clang-tidy: clean"
