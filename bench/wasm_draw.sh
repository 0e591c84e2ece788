#!/usr/bin/env bash
# The scaled draw in WebAssembly against the same draw natively, in one
# run: wasm_draw_bench of the native build, of the web build under node
# and, where chromium is installed, of the web build as a page in headless
# chromium (the engine the page's users run) take turns, RUNS rounds each,
# so that a loaded machine weighs on all alike. Each round gives, case by
# case (stretch2's cycle, each of its steps alone, stretch3's boxes), the
# web build's wasm_simd kernel as a multiple of the native SSE2 kernel;
# the tables show each one's median microseconds and the ratio's median
# and range over the rounds, against the aim of 1.3 ("within noise" where
# the range holds it). The web build's other kernels follow, their cycle
# against the same kernel native.
#
#   bench/wasm_draw.sh [BUILD_DIR] [WEB_BUILD_DIR] [RUNS]
#
# BUILD_DIR (build) from scripts/build.sh, WEB_BUILD_DIR (build-web) from
# scripts/web.sh; RUNS 5. SCALER_CHROMIUM=none leaves chromium out.
set -euo pipefail
build=${1:-build}
web=${2:-build-web}
runs=${3:-5}
native=$build/bench/wasm_draw_bench
wasm=$web/tests/web/wasm_draw_bench.js
page=$web/tests/web/wasm_draw_bench.html
[ -x "$native" ] || { echo "$0: no $native (scripts/build.sh)" >&2; exit 66; }
[ -f "$wasm" ] || { echo "$0: no $wasm (scripts/web.sh)" >&2; exit 66; }
[[ "$runs" =~ ^[1-9][0-9]*$ ]] || { echo "$0: bad number of rounds '$runs'" >&2; exit 64; }
command -v node >/dev/null || { echo "$0: needs node" >&2; exit 69; }
chromium=${SCALER_CHROMIUM:-$(command -v chromium || true)}
[ "$chromium" = none ] && chromium=
if [ -n "$chromium" ] && [ ! -f "$page" ]; then
  echo "$0: no $page (scripts/web.sh): chromium left out" >&2
  chromium=
fi
work=$(mktemp -d)
browser=
cleanup() {
  if [ -n "$browser" ]; then kill "$browser" 2>/dev/null || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# The page's table: chromium logs the console to stderr, one "BENCH" line
# each, and "BENCH done" at the end; then it is closed.
in_chromium() {
  local log=$work/chromium.log
  : > "$log"
  # As root chromium runs only without its sandbox.
  "$chromium" --headless=new --no-sandbox --disable-gpu --user-data-dir="$work/profile" \
    --enable-logging=stderr --v=0 "file://$(realpath "$page")" > /dev/null 2> "$log" &
  browser=$!
  local waited=0
  until grep -q '"BENCH done' "$log"; do
    if ((waited++ > 1200)) || ! kill -0 "$browser" 2>/dev/null; then
      echo "$0: chromium gave no table (its log: $log)" >&2
      exit 70
    fi
    sleep 0.1
  done
  kill "$browser" 2>/dev/null
  wait "$browser" 2>/dev/null || true
  browser=
  grep -o '"BENCH [a-z0-9_]* [a-z0-9]* [0-9.]*' "$log" | cut -d' ' -f2-
}

# Lines "ROUND ENGINE KERNEL CASE MICROSECONDS".
for ((i = 1; i <= runs; ++i)); do
  "$native" --table | sed "s/^/$i native /" >> "$work/all"
  node "$wasm" --table | sed "s/^/$i node /" >> "$work/all"
  if [ -n "$chromium" ]; then
    in_chromium > "$work/round"
    sed "s/^/$i chromium /" "$work/round" >> "$work/all"
  fi
done

engines="node${chromium:+ chromium}"
awk -v runs="$runs" -v aim=1.3 -v engines="$engines" '
  { us[$1, $2, $3, $4] = $5; if ($2 != "native") kernels[$3] = 1 }
  function sorted(a, n,   i, j, t) {
    for (i = 2; i <= n; ++i)
      for (j = i; j > 1 && a[j - 1] > a[j]; --j) { t = a[j]; a[j] = a[j - 1]; a[j - 1] = t }
  }
  function median(a, n) { return n % 2 ? a[(n + 1) / 2] : (a[n / 2] + a[n / 2 + 1]) / 2 }
  # ENGINE KERNEL / native NATIVE for case c, round by round: the median
  # in R[1], the range in R[2] and R[3].
  function ratio(engine, kernel, native, c,   i, r) {
    for (i = 1; i <= runs; ++i) r[i] = us[i, engine, kernel, c] / us[i, "native", native, c]
    sorted(r, runs)
    R[1] = median(r, runs); R[2] = r[1]; R[3] = r[runs]
  }
  function med(engine, kernel, c,   i, v) {
    for (i = 1; i <= runs; ++i) v[i] = us[i, engine, kernel, c]
    sorted(v, runs)
    return median(v, runs)
  }
  function verdict() {
    if (R[3] <= aim) return "within " aim
    if (R[2] > aim) return "not within " aim
    return "within noise of " aim
  }
  END {
    n = split("cycle step1 step2 step3 step4 step5 step6 boxes", cases, " ")
    split(engines, engine, " ")
    for (e = 1; e in engine; ++e) {
      E = engine[e]
      printf "wasm_simd (web build, %s) against sse2 (native), %d rounds taking turns:\n", E, runs
      printf "  %-8s %10s %10s %8s  %-11s\n", "case", "sse2 us", "wasm us", "ratio", "range"
      for (k = 1; k <= n; ++k) {
        c = cases[k]
        ratio(E, "wasm_simd", "sse2", c)
        printf "  %-8s %10.2f %10.2f %7.2fx  %.2f-%.2f  %s\n", c, med("native", "sse2", c),
               med(E, "wasm_simd", c), R[1], R[2], R[3], verdict()
      }
      for (kernel in kernels) {
        if (kernel == "wasm_simd" || !((1, "native", kernel, "cycle") in us)) continue
        ratio(E, kernel, kernel, "cycle")
        printf "  its %s kernel, cycle: %.2fx the native %s (%.2f-%.2f)\n", kernel, R[1], kernel,
               R[2], R[3]
      }
    }
  }' "$work/all"
