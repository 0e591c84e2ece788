#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demos: stretch3 first, then
# stretch1 and stretch2, each in a window. Without a display they run in the
# terminal (over SSH, say); with neither, headless with a scripted keyboard,
# writing their frames under out/.
#   scripts/run.sh                 all three, stretch3 first
#   scripts/run.sh stretch2 [...]  one of them, with host options
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh

programs=(stretch3 stretch1 stretch2)
if [ $# -gt 0 ] && [[ "$1" == stretch[123] ]]; then
  programs=("$1")
  shift
fi

declare -A script=(
  [stretch1]="enter +2 enter +2 enter +2 enter +2 enter"
  [stretch2]="enter +200 space"
  [stretch3]="enter +70 space +120 space"
)

for p in "${programs[@]}"; do
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    build/demos/"$p" "$@"
  elif [ -t 0 ] && [ -t 1 ]; then
    build/demos/"$p" --video terminal "$@"
  else
    mkdir -p out
    echo "No display and no terminal: running $p headless; frames in out/$p-frames, recording in out/$p.gif"
    build/demos/"$p" --video headless --keys "${script[$p]}" \
      --capture "out/$p-frames" --record "out/$p.gif" "$@"
  fi
done
