#!/usr/bin/env bash
# Runs the fuzz targets: run_fuzzers.sh BUILD_DIR SECONDS [TARGET...]
#
# BUILD_DIR is a build configured with clang and -DSCALER_FUZZ=ON whose
# `fuzzers` target is built (this script builds nothing). SECONDS is the
# budget of the whole run, split evenly among the targets (all of
# BUILD_DIR/tests/fuzz/fuzzers.tsv, or those named), each run in turn with
# one process per core. For each target: its seeds are made (TARGET
# --make-seeds) and replayed one by one, then it fuzzes for its share with
# the limits of its row (input length, memory, time per input). Every
# target's input count is printed.
#
# Any crash, leak, sanitizer report, timeout or memory limit fails the
# run; the input is kept in BUILD_DIR/fuzz-artifacts/TARGET/ and the end of
# the log is shown. The corpus is a temporary one unless FUZZ_CORPUS=DIR is
# set, whose DIR/TARGET/ then keeps what the fuzzer found for the next run.
set -euo pipefail

if [ $# -lt 2 ]; then
  echo "usage: $0 BUILD_DIR SECONDS [TARGET...]" >&2
  exit 64
fi
build=$(cd "$1" && pwd)
seconds=$2
shift 2
table=$build/tests/fuzz/fuzzers.tsv
if [ ! -f "$table" ]; then
  echo "$0: no $table; configure with CC=clang-14 CXX=clang++-14 -DSCALER_FUZZ=ON -DSCALER_SANITIZE=ON" >&2
  exit 66
fi

declare -A max_len rss timeout
all=()
while IFS=$'\t' read -r name len mb secs; do
  [[ $name == \#* || -z $name ]] && continue
  all+=("$name")
  max_len[$name]=$len rss[$name]=$mb timeout[$name]=$secs
done <"$table"
targets=("$@")
[ ${#targets[@]} -gt 0 ] || targets=("${all[@]}")
for t in "${targets[@]}"; do
  if [ -z "${max_len[$t]:-}" ]; then
    echo "$0: no fuzz target '$t' (there are: ${all[*]})" >&2
    exit 64
  fi
  if [ ! -x "$build/tests/fuzz/$t" ]; then
    echo "$0: $build/tests/fuzz/$t is not built (cmake --build $1 --target fuzzers)" >&2
    exit 66
  fi
done

share=$((seconds / ${#targets[@]}))
if [ "$share" -lt 1 ]; then
  echo "$0: $seconds s is less than a second for each of ${#targets[@]} targets" >&2
  exit 64
fi
cores=$(nproc)
work=$(mktemp -d "${TMPDIR:-/tmp}/fuzz-run.XXXXXX")
trap 'rm -rf "$work"' EXIT

# ASan keeps freed memory in quarantine, by default up to 256 MB: held
# small, the memory limits measure the code under test.
export ASAN_OPTIONS=quarantine_size_mb=32${ASAN_OPTIONS:+:$ASAN_OPTIONS}

# Fork mode ignores timeouts and memory limits in its jobs unless told not
# to; every one of them is a failure here.
strict=(-ignore_crashes=0 -ignore_timeouts=0 -ignore_ooms=0)

failed=()
for t in "${targets[@]}"; do
  fuzzer=$build/tests/fuzz/$t
  artifacts=$build/fuzz-artifacts/$t
  mkdir -p "$artifacts" "$work/$t"
  corpus=${FUZZ_CORPUS:+$FUZZ_CORPUS/$t}
  corpus=${corpus:-$work/$t/corpus}
  mkdir -p "$corpus"
  "$fuzzer" --make-seeds "$work/$t/seeds" >/dev/null
  limits=(-max_len="${max_len[$t]}" -rss_limit_mb="${rss[$t]}" -timeout="${timeout[$t]}"
    -artifact_prefix="$artifacts/")
  log=$work/$t/log
  status=0
  # The seeds first, each on its own: fork mode would merge a failing seed
  # away instead of reporting it.
  "$fuzzer" "${limits[@]}" -runs=0 "$work/$t/seeds" >"$log" 2>&1 || status=$?
  seeds=$(find "$work/$t/seeds" -type f | wc -l)
  executed=0
  if [ "$status" -eq 0 ]; then
    parallel=()
    [ "$cores" -gt 1 ] && parallel=(-fork="$cores" "${strict[@]}")
    "$fuzzer" "${parallel[@]}" "${limits[@]}" -max_total_time="$share" -print_final_stats=1 \
      "$corpus" "$work/$t/seeds" >"$log" 2>&1 || status=$?
    # A single process prints its final stats; fork mode only its running count.
    executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
    [ -n "$executed" ] || executed=$(sed -n 's/^#\([0-9][0-9]*\):* .*/\1/p' "$log" | tail -n 1)
    [ -n "$executed" ] || [ "$status" -ne 0 ] || status=1
  fi
  if [ "$status" -ne 0 ]; then
    tail -n 60 "$log" >&2
    echo "$t: FAILED (exit status $status); the input is kept in $artifacts/" >&2
    failed+=("$t")
    continue
  fi
  inputs=$((seeds + executed))
  echo "$t: $inputs inputs in $share s on $cores cores ($((inputs / share)) a second), no failure"
done

if [ ${#failed[@]} -gt 0 ]; then
  echo "$0: failed: ${failed[*]}" >&2
  exit 1
fi
