#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demos, one after the other,
# where each would run by itself: in a window, else in the terminal (over
# SSH, say); with neither, headless with the keys of its recording, writing
# its frames and a recording under out/.
#   scripts/run.sh                 all of them
#   scripts/run.sh NAME [...]      one of them, with host options
#   scripts/run.sh --help          this text
# BUILD_DIR: the build folder (build).
set -euo pipefail
cd "$(dirname "$0")/.."
usage() { sed -n '2,9s/^# \{0,1\}//p' "$0"; }
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  usage
  exit 0
fi
scripts/install-deps.sh
scripts/build.sh
build=${BUILD_DIR:-build}

# The programs, from the build's list: name, picture, recording keys, ...
declare -A keys=()
programs=()
while IFS=$'\t' read -r name _ recording _; do
  programs+=("$name")
  keys[$name]=$recording
done < "$build/programs.tsv"
# A first argument that is no option names the program.
if [ $# -gt 0 ] && [ "${1#-}" = "$1" ]; then
  if [ -z "${keys[$1]+set}" ]; then
    list=$(printf ', %s' "${programs[@]}")
    echo "$0: unknown program '$1' (${list:2})" >&2
    exit 64
  fi
  programs=("$1")
  shift
fi

for p in "${programs[@]}"; do
  # The program says which backend it would take with these options; its
  # answer comes through a pipe, so standard error tells it where it runs.
  if [ "$("$build/demos/$p" --which-video "$@")" != none ]; then
    "$build/demos/$p" "$@"
  else
    mkdir -p out
    echo "No display and no terminal: running $p headless; frames in out/$p-frames, recording in out/$p.gif"
    "$build/demos/$p" --video headless --keys "${keys[$p]}" \
      --capture "out/$p-frames" --record "out/$p.gif" "$@"
  fi
done
