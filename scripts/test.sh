#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test: first the unit
# tests (ctest label `unit`), which do not wait for the programs to link,
# then the rest. With SCALER_CI set (CI sets it) a test that would skip
# fails instead, and so does a run in which ctest reports any test skipped
# or not run.
#   scripts/test.sh              the tests
#   scripts/test.sh --sanitize   the same under AddressSanitizer and UBSan
#   scripts/test.sh --help       this text
# Further arguments go to CMake's configure step (-DSCALER_WERROR=ON, ...).
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,10s/^# \{0,1\}//p' "$0"
  exit 0
fi
scripts/install-deps.sh

configure=()
if [ "${1:-}" = "--sanitize" ]; then
  shift
  export BUILD_DIR=${BUILD_DIR:-build-sanitize}
  configure=(-DSCALER_SANITIZE=ON -DSCALER_BENCH=OFF)
  export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
else
  export BUILD_DIR=${BUILD_DIR:-build}
fi
log=$(mktemp)
trap 'rm -f "$log"' EXIT
run_ctest() {
  ctest --test-dir "$BUILD_DIR" --output-on-failure --parallel "$(nproc)" --timeout 600 "$@" |
    tee -a "$log"
}
TARGETS=unit_tests scripts/build.sh "${configure[@]}" "$@"
run_ctest -L unit
scripts/build.sh "${configure[@]}" "$@"
run_ctest -LE unit

# ctest counts a skipped test as passed; CI does not.
if [ -n "${SCALER_CI:-}" ] && grep -qE '\*\*\*Skipped|\*\*\*Not Run|The following tests did not run' "$log"; then
  grep -E '\*\*\*Skipped|\*\*\*Not Run' "$log" >&2 || true
  echo "$0: SCALER_CI is set and tests did not run (above)" >&2
  exit 1
fi
