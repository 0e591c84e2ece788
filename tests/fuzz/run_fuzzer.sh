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

# One fuzzing process per core: libFuzzer's fork mode runs them as jobs
# that share the corpus.
parallel=()
cores=$(nproc)
[ "$cores" -gt 1 ] && parallel=(-fork="$cores")

status=0
"$fuzzer" "${parallel[@]}" -max_total_time="$seconds" -max_len=70000 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$build/tests/fuzz/" "$work/corpus" "$work/seeds" \
  >"$work/log" 2>&1 || status=$?

# A single process prints its final stats; fork mode only its running count.
executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$work/log")
[ -n "$executed" ] || executed=$(sed -n 's/^#\([0-9][0-9]*\): cov:.*/\1/p' "$work/log" | tail -n 1)
if [ "$status" -ne 0 ] || [ -z "$executed" ]; then
  tail -n 60 "$work/log" >&2
  echo "$0: the fuzzer failed (exit status $status)" >&2
  exit "$(( status == 0 ? 1 : status ))"
fi
echo "pcx_fuzzer: $executed inputs executed in $seconds s on $cores cores"
