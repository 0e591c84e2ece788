#!/usr/bin/env bash
# Configures and builds into BUILD_DIR (default: build): everything, or the
# targets named in TARGETS. Extra arguments go to CMake's configure step.
# Compiles through ccache where it is installed (SCALER_CCACHE=0: never).
#   scripts/build.sh [CMAKE_ARGS...]
#   scripts/build.sh --help          this text
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,6s/^# \{0,1\}//p' "$0"
  exit 0
fi
dir=${BUILD_DIR:-build}
launcher=()
if [ "${SCALER_CCACHE:-1}" != 0 ] && command -v ccache >/dev/null; then
  # Paths relative to the tree, so that another clone or build folder hits.
  export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(pwd)}
  # -g would otherwise make it hash the build folder, so no other folder hits.
  export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
  launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=${BUILD_TYPE:-RelWithDebInfo} "${launcher[@]}" "$@" >/dev/null
targets=()
for t in ${TARGETS:-}; do targets+=(--target "$t"); done
cmake --build "$dir" --parallel "${targets[@]}"
