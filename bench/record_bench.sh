#!/usr/bin/env bash
# What --capture and --record cost per frame: a headless stretch2 run timed
# with no output, with --capture and with --record, at 70 fps and at --fps 0,
# pinned to one processor and to several. The cost of an output is the run's
# time less the run without outputs, per frame recorded (capture) or per
# image in the GIF (record). Wall time shows what the program waits; CPU
# time (user + system) what the encoders cost in all.
#
#   bench/record_bench.sh [BUILD_DIR] [KEYBOARD_CALLS] [CPUS]
set -euo pipefail
build=${1:-build}
calls=${2:-2000}
cpus=${3:-0-3}
program=$build/demos/stretch2
drive=$(cd "$(dirname "$0")/.." && pwd)/dosroot/C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

keys="enter +$calls space"
. "$(dirname "$0")/headless_time.sh"

# Images in a GIF: walks its blocks.
gif_images() {
  /usr/bin/python3 - "$1" <<'PY'
import sys
d = open(sys.argv[1], 'rb').read()
p, n = 13, 0
def sub(p):
    while d[p]: p += d[p] + 1
    return p + 1
while p < len(d) and d[p] != 0x3B:
    if d[p] == 0x21: p = sub(p + 2)
    else:
        flags = d[p + 9]; p += 10
        if flags & 0x80: p += 3 << ((flags & 7) + 1)
        p = sub(p + 1); n += 1
print(n)
PY
}

printf '%-6s %-4s %-8s %7s %7s %10s %10s %10s\n' cpus fps output frames images \
  "ms/frame" "cpu/frame" "cpu/image"
for cpu_list in 0 "$cpus"; do
  for fps in 70 0; do
    read -r base_wall base_cpu <<<"$(measure --fps "$fps")"
    read -r cap_wall cap_cpu <<<"$(measure --fps "$fps" --capture "$work/cap")"
    frames=$(wc -l <"$work/cap/frames.tsv")
    read -r gif_wall gif_cpu <<<"$(measure --fps "$fps" --record "$work/run.gif")"
    images=$(gif_images "$work/run.gif")
    python3 - "$cpu_list" "$fps" "$frames" "$images" "$base_wall" "$base_cpu" "$cap_wall" \
      "$cap_cpu" "$gif_wall" "$gif_cpu" <<'PY'
import sys
cpus, fps, frames, images = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
bw, bc, cw, cc, gw, gc = map(float, sys.argv[5:])
row = '%-6s %-4s %-8s %7d %7d %10.3f %10.3f %10.3f'
print(row % (cpus, fps, 'capture', frames, frames, (cw - bw) * 1e3 / frames,
             (cc - bc) * 1e3 / frames, (cc - bc) * 1e3 / frames))
print(row % (cpus, fps, 'record', frames, images, (gw - bw) * 1e3 / frames,
             (gc - bc) * 1e3 / frames, (gc - bc) * 1e3 / images))
PY
  done
done
