#!/usr/bin/env bash
# The page's tests in chromium: tests/web/run.sh [SITE [BIN_DIR]]
#   SITE     the built site (build-web/site, from scripts/web.sh)
#   BIN_DIR  the native programs, for the headless captures (build/demos)
# or the example's: tests/web/run.sh --example PAGE BIN_DIR
#   PAGE     examples/ built with emcmake against the web kit (its bin/)
#   BIN_DIR  the native plasma, for the headless capture
# Skipped, with a message, where chromium is not installed; failed there
# when SCALER_CI is set.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tests=(page.test.mjs webm.test.mjs)
if [ "${1:-}" = --example ]; then
  [ $# -eq 3 ] || { echo "usage: $0 --example PAGE BIN_DIR" >&2; exit 64; }
  tests=(example.test.mjs)
  shift
fi
site=$(realpath "${1:-$root/build-web/site}")
bin=$(realpath "${2:-$root/build/demos}")

chromium=$(command -v chromium || command -v chromium-browser || true)
if [ -z "$chromium" ]; then
  # CI (SCALER_CI set) does not pass by skipping.
  if [ -n "${SCALER_CI:-}" ]; then
    echo "$0: the page's browser tests need chromium (apt-get install chromium); SCALER_CI is set, so this fails" >&2
    exit 1
  fi
  echo "SKIPPED: the page's browser tests need chromium (apt-get install chromium)"
  exit 0
fi
# The programs of the native build's list (build/programs.tsv), or plasma.
programs=$(if [ "${tests[0]}" = example.test.mjs ]; then echo plasma; else cut -f1 "$bin/../programs.tsv"; fi)
for program in $programs; do
  [ -f "$site/$program.js" ] || { echo "$0: no $site/$program.js: run scripts/web.sh" >&2; exit 1; }
  [ -x "$bin/$program" ] || { echo "$0: no $bin/$program: build the native programs" >&2; exit 1; }
done
cd "$here"
if [ ! -d node_modules/playwright-core ]; then
  command -v npm >/dev/null || { echo "$0: npm is needed for playwright-core (apt-get install npm)" >&2; exit 1; }
  npm ci --no-audit --no-fund
fi
SCALER_WEB_SITE=$site SCALER_BIN_DIR=$bin SCALER_CHROMIUM=$chromium \
  timeout -k 10 600 node --test --test-concurrency=1 "${tests[@]}"
