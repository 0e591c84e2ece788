#!/usr/bin/env bash
# The scaled draw in WebAssembly against the same draw natively, in one
# run: wasm_draw_bench of the native build and of the web build (under
# node) take turns, RUNS rounds each, so that a loaded machine weighs on
# both alike. Each round gives, case by case (stretch2's cycle, each of its
# steps alone, stretch3's boxes), the web build's wasm_simd kernel as a
# multiple of the native SSE2 kernel; the table shows each one's median
# microseconds and the ratio's median and range over the rounds, against
# the aim of 1.3 ("within noise" where the range holds it). The web
# build's other kernels follow, their cycle against the same kernel native.
#
#   bench/wasm_draw.sh [BUILD_DIR] [WEB_BUILD_DIR] [RUNS]
#
# BUILD_DIR (build) from scripts/build.sh, WEB_BUILD_DIR (build-web) from
# scripts/web.sh; RUNS 5.
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
runs=${3:-5}
native=$build/bench/wasm_draw_bench
wasm=$web/tests/web/wasm_draw_bench.js
[ -x "$native" ] || { echo "$0: no $native (scripts/build.sh)" >&2; exit 66; }
[ -f "$wasm" ] || { echo "$0: no $wasm (scripts/web.sh)" >&2; exit 66; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "$0: bad number of rounds '$runs'" >&2; exit 64; }
command -v node >/dev/null || { echo "$0: needs node" >&2; exit 69; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Lines "ROUND BUILD KERNEL CASE MICROSECONDS".
for ((i = 1; i <= runs; ++i)); do
  "$native" --table | sed "s/^/$i native /" >> "$work/all"
  node "$wasm" --table | sed "s/^/$i web /" >> "$work/all"
done

awk -v runs="$runs" -v aim=1.3 '
  { us[$1, $2, $3, $4] = $5; if ($2 == "web") kernels[$3] = 1 }
  function sorted(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  }
  function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  # The ratio web KERNEL / native NATIVE for case c, round by round: its
  # median in R[1], its range in R[2] and R[3].
  function ratio(kernel, native, c,   i, r) {
    for (i = 1; i <= runs; ++i) r[i] = us[i, "web", kernel, c] / us[i, "native", native, c]
    sorted(r, runs)
    R[1] = median(r, runs); R[2] = r[1]; R[3] = r[runs]
  }
  function med(b, kernel, c,   i, v) {
    for (i = 1; i <= runs; ++i) v[i] = us[i, b, kernel, c]
    sorted(v, runs)
    return median(v, runs)
  }
  function verdict() {
    if (R[3] <= aim) return "within " aim
    if (R[2] > aim) return "not within " aim
    return "within noise of " aim
  }
  END {
    printf "wasm_simd (web build, node) against sse2 (native), %d rounds taking turns:\n", runs
    printf "  %-8s %12s %12s %8s  %-13s\n", "case", "sse2 us", "wasm us", "ratio", "range"
    n = split("cycle step1 step2 step3 step4 step5 step6 boxes", cases, " ")
    for (k = 1; k <= n; ++k) {
      c = cases[k]
      ratio("wasm_simd", "sse2", c)
      printf "  %-8s %12.2f %12.2f %7.2fx  %.2f-%.2f  %s\n", c, med("native", "sse2", c),
             med("web", "wasm_simd", c), R[1], R[2], R[3], verdict()
    }
    for (kernel in kernels) {
      if (kernel == "wasm_simd" || !((1, "native", kernel, "cycle") in us)) continue
      ratio(kernel, kernel, "cycle")
      printf "  the web build'"'"'s %s kernel, cycle: %.2fx the native %s (%.2f-%.2f)\n", kernel,
             R[1], kernel, R[2], R[3]
    }
  }' "$work/all"
