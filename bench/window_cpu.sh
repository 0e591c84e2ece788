#!/usr/bin/env bash
# The window's cost: processor seconds per second of wall time of a program
# in a window on a virtual X display (Xvfb, 1280x1024), measured from
# /proc over SECONDS after KEY (default Return; empty: none, the program
# stays at its title) was typed and WAIT (default 1.5) seconds passed.
#   bench/window_cpu.sh BUILD_DIR PROGRAM SECONDS [program arguments...]
#   bench/window_cpu.sh build stretch2 5 --scale 3
#   WAIT=3 bench/window_cpu.sh build stretch3 5        # the converged fade
#   KEY= bench/window_cpu.sh build stretch2 5 --scale 3 # at the title
#   KEY= bench/window_cpu.sh build poll 5     # a KeyPressed loop, still screen
#   KEY= bench/window_cpu.sh build retrace 5  # a frame at every retrace
set -euo pipefail
[ $# -ge 3 ] || { sed -n '2,11p' "$0" >&2; exit 64; }
build=$1 program=$2 seconds=$3
shift 3
for tool in Xvfb xdotool; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed" >&2; exit 69; }
done
scratch=$(mktemp -d)
xvfb=""
run=""
cleanup() {
  [ -n "$run" ] && kill "$run" 2>/dev/null && wait "$run" 2>/dev/null || true
  [ -n "$xvfb" ] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
mkfifo "$scratch/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$scratch/display" >/dev/null 2>&1 &
xvfb=$!
read -r -t 20 number <"$scratch/display"
export DISPLAY=:$number
"$build/demos/$program" "$@" >/dev/null 2>"$scratch/err" &
run=$!
window=$(timeout 20 xdotool search --sync --name "^$program - " | head -1)
key=${KEY-Return}
xdotool windowfocus --sync "$window" ${key:+key "$key"}
sleep "${WAIT:-1.5}"
ticks() { awk '{print $14 + $15}' "/proc/$run/stat"; }
t0=$(date +%s.%N) c0=$(ticks)
sleep "$seconds"
t1=$(date +%s.%N) c1=$(ticks)
size=$(xdotool getwindowgeometry "$window" | awk '/Geometry/ {print $2}')
awk -v c="$((c1 - c0))" -v hz="$(getconf CLK_TCK)" -v t0="$t0" -v t1="$t1" \
  -v what="$program${*:+ $*} ($size)" 'BEGIN { printf "%s: %.3f CPU s per s\n", what, c / hz / (t1 - t0) }'
