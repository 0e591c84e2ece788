#!/usr/bin/env bash
# What each format of --record costs against the plain headless run and
# against --capture: wall and CPU time (user + system), the best of three,
# pinned to one processor and to several, and the file's size. By default
# 26 s of stretch2's zoom by its own clock (about 1800 frames at 70 fps).
#
#   bench/record_formats.sh [BUILD_DIR] [KEYS] [CPUS]
set -euo pipefail
build=${1:-build}
keys=${2:-enter +26000ms space}
cpus=${3:-0-4}
program=$build/demos/stretch2
drive=$(cd "$(dirname "$0")/.." && pwd)/dosroot/C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

. "$(dirname "$0")/headless_time.sh"

printf '%-6s %-8s %7s %7s %8s %8s %8s %8s %10s\n' cpus output wall cpu "x plain" "x plain" \
  "x capt" "x capt" "MB"
printf '%-6s %-8s %7s %7s %8s %8s %8s %8s\n' "" "" s s wall cpu wall cpu
for cpu_list in 0 "$cpus"; do
  read -r plain_wall plain_cpu <<<"$(measure)"
  read -r cap_wall cap_cpu <<<"$(measure --capture "$work/cap")"
  frames=$(wc -l <"$work/cap/frames.tsv")
  row() {
    python3 -c "
import sys
w, c, pw, pc, cw, cc = map(float, sys.argv[3:9])
print('%-6s %-8s %7.2f %7.2f %8.1f %8.1f %8.2f %8.2f %10s' % (sys.argv[1], sys.argv[2], w, c,
      w / pw, c / pc, w / cw, c / cc, sys.argv[9]))" "$@"
  }
  row "$cpu_list" plain "$plain_wall" "$plain_cpu" "$plain_wall" "$plain_cpu" "$cap_wall" \
    "$cap_cpu" "-"
  row "$cpu_list" capture "$cap_wall" "$cap_cpu" "$plain_wall" "$plain_cpu" "$cap_wall" \
    "$cap_cpu" "$(du -sm "$work/cap" | cut -f1)"
  for ext in gif mkv mp4 webm; do
    read -r wall cpu <<<"$(measure --record "$work/run.$ext")"
    size=$(python3 -c "import os; print('%.1f' % (os.path.getsize('$work/run.$ext') / 1e6))")
    row "$cpu_list" "$ext" "$wall" "$cpu" "$plain_wall" "$plain_cpu" "$cap_wall" "$cap_cpu" "$size"
  done
done
echo "frames: $frames"
