#!/usr/bin/env bash
# Fuzzes the PCX loader: run_fuzzer.sh BUILD_DIR SECONDS
# BUILD_DIR is a build configured with clang and -DSCALER_FUZZ=ON (it builds
# nothing). The seeds go into a fresh temporary corpus; the fuzzer runs for
# SECONDS, then the number of inputs it executed is printed. A failing input
# is kept as BUILD_DIR/tests/fuzz/crash-* and the exit status is non-zero.
set -euo pipefail

if [ $# -ne 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS" >&2
  exit 64
fi
build=$(cd "$1" && pwd)
seconds=$2
fuzzer=$build/tests/fuzz/pcx_fuzzer
if [ ! -x "$fuzzer" ]; then
  echo "$0: no $fuzzer; configure with CC=clang-14 CXX=clang++-14 -DSCALER_FUZZ=ON -DSCALER_SANITIZE=ON and build it" >&2
  exit 66
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/pcx-fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/corpus"
"$fuzzer" --make-seeds "$work/seeds" >/dev/null

status=0
"$fuzzer" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 -print_final_stats=1 \
  -artifact_prefix="$build/tests/fuzz/" "$work/corpus" "$work/seeds" >"$work/log" 2>&1 || status=$?

executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
if [ "$status" -ne 0 ] || [ -z "$executed" ]; then
  tail -n 60 "$work/log" >&2
  echo "$0: the fuzzer failed (exit status $status)" >&2
  exit "$(( status == 0 ? 1 : status ))"
fi
echo "pcx_fuzzer: $executed inputs executed in $seconds s"
