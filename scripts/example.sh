#!/usr/bin/env bash
# Builds the two .debs in BUILD_DIR (default: build), unpacks them into a
# scratch folder, and builds examples/ out of the tree against that folder
# alone, once with CMake (find_package) and once with pkg-config; then runs
# the example headless with its keys.txt and checks its frames, and runs
# its test. Every installed header must compile on its own; a project with
# no build type is optimised; a program without pictures offers none in
# --help; a console probe's colours reach its frames' digests; a program
# without SCALER_PROGRAM fails to configure (and to link), naming it.
# With the web kit's package (scripts/web.sh builds it) unpacked beside
# them, examples/ built with emcmake is a page that shows in chromium the
# frames of the native plasma.
#   scripts/example.sh            the check
#   scripts/example.sh --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."
if [ "${1:-}" = "-h" ] || [ "${1:-}" = "--help" ]; then
  sed -n '2,14s/^# \{0,1\}//p' "$0"
  exit 0
fi
dir=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh
(cd "$dir" && cpack -G DEB >/dev/null)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
for deb in "$dir"/scaler-demos_*.deb "$dir"/scaler-demos-dev_*.deb; do
  dpkg -x "$deb" "$scratch/root"
  echo "unpacked $(basename "$deb")"
done
prefix=$scratch/root/usr

for header in $(cd "$prefix/include/scaler-demos" && find . -name '*.h' | sort); do
  echo "#include \"${header#./}\"" |
    c++ -std=c++20 -fsyntax-only -Wall -Wextra -Werror -I"$prefix/include/scaler-demos" -x c++ -
done
echo "every installed header compiles on its own"

# With CMake: the package, scaler_add_program and the frames test.
cmake -S examples -B "$scratch/plasma" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$scratch/plasma" >/dev/null
program=$scratch/plasma/bin/plasma
# No build type given: the program is still optimised.
plasma_flags=$(ninja -C "$scratch/plasma" -t commands plasma | grep -F plasma.cpp)
grep -qE -- ' -O[23s]( |$)' <<<"$plasma_flags" ||
  { echo "$0: plasma.cpp is not optimised without a build type: $plasma_flags" >&2; exit 1; }
echo "no build type: plasma.cpp compiled with $(grep -oE -- ' -O[0-9s]' <<<"$plasma_flags" | tail -1)"
# A program without pictures or a manual page offers neither.
if "$program" --help | grep -E 'PICTURE|pcxtool|\([0-9]\)'; then
  echo "$0: plasma's --help offers what it does not have" >&2
  exit 1
fi
echo "plasma --help names no PICTURE, pcxtool or manual page"
"$prefix/bin/scaler-frames" --keys examples/keys.txt --expect examples/frames.txt "$program"
echo "ran $program headless: exit 0, its frames as expected"
ctest --test-dir "$scratch/plasma" --output-on-failure >/dev/null
echo "its test passes"
# In a terminal it loads the terminal's module from the unpacked package.
TERM=xterm timeout -k 5 60 script -qec "$program --video terminal --term-graphics symbols \
  --keys '+300ms enter +300ms enter +10 space'" /dev/null | grep -q "Plasma ended"
echo "ran in a terminal with the package's module"

# The console's colours and cursor (TextColor, TextBackground, GotoXY, Write)
# in a probe of one's own: its text frame reads as placed, and the same
# text in two colours has two digests.
mkdir -p "$scratch/probe"
cp tests/programs/console_probe.cpp "$scratch/probe/"
cat > "$scratch/probe/CMakeLists.txt" <<'PROBE'
cmake_minimum_required(VERSION 3.25)
project(console_probe LANGUAGES CXX)
find_package(ScalerDemos REQUIRED)
scaler_add_program(console_probe SOURCES console_probe.cpp)
PROBE
cmake -S "$scratch/probe" -B "$scratch/probe/build" -G Ninja -DCMAKE_PREFIX_PATH="$prefix" \
  -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
cmake --build "$scratch/probe/build" >/dev/null
probe_digest() {  # probe_digest KEY: the digest of the probe's screen after KEY
  echo "$1 enter" > "$scratch/probe/keys-$1.txt"
  "$prefix/bin/scaler-frames" --keys "$scratch/probe/keys-$1.txt" --print \
    --capture "$scratch/probe/run-$1" "$scratch/probe/build/bin/console_probe" 2>/dev/null |
    awk -F'\t' '$1 == 2 { print $4 }'
}
coloured=$(probe_digest c)
plain=$(probe_digest p)
placed=$(sed -n 12p "$scratch/probe/run-c/00002.txt")
if [ "$placed" != "$(printf '%29sPlaced here' '')" ] ||
  [ "$(sed -n 12p "$scratch/probe/run-c/00002.attr" | cut -c59-60)" != 1E ]; then
  echo "$0: the probe's text is not where GotoXY put it, in its colours: '$placed'" >&2
  exit 1
fi
if [ -z "$coloured" ] || [ "$coloured" = "$plain" ]; then
  echo "$0: the probe's screen in two colours has one digest ($coloured)" >&2
  exit 1
fi
echo "console probe: 'Placed here' at 30,12 in yellow on blue; digests $coloured and $plain"

# A program that forgets SCALER_PROGRAM: the configuration stops, naming it.
mkdir -p "$scratch/undeclared"
sed '/^SCALER_PROGRAM/d' examples/plasma.cpp > "$scratch/undeclared/plasma.cpp"
sed 's/^scaler_add_frames_test.*//' examples/CMakeLists.txt > "$scratch/undeclared/CMakeLists.txt"
if cmake -S "$scratch/undeclared" -B "$scratch/undeclared/build" -G Ninja \
  -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF >"$scratch/undeclared.log" 2>&1 ||
  ! grep -q 'no source says SCALER_PROGRAM' "$scratch/undeclared.log"; then
  echo "$0: a program without SCALER_PROGRAM configured, or without naming it:" >&2
  cat "$scratch/undeclared.log" >&2
  exit 1
fi
echo "without SCALER_PROGRAM: $(grep -o 'no source says SCALER_PROGRAM[^;]*' "$scratch/undeclared.log")"

# With pkg-config and a main() of one's own.
export PKG_CONFIG_PATH=$prefix/lib/pkgconfig
cat > "$scratch/main.cpp" <<'MAIN'
#include "main/program_main.h"
int main(int argc, char** argv) { return ProgramMain(argc, argv, {"", SCALER_MODULE_DIR, "", "", "", ""}); }
MAIN
pc_build() {  # pc_build OUTPUT SOURCE...
  local output=$1
  shift
  # shellcheck disable=SC2046
  c++ -o "$output" "$@" "$scratch/main.cpp" \
    -DSCALER_MODULE_DIR="\"$(pkg-config --variable=moduledir scaler-demos)\"" \
    $(pkg-config --cflags --libs scaler-demos)
}
pc_build "$scratch/plasma-pc" examples/plasma.cpp
"$prefix/bin/scaler-frames" --keys examples/keys.txt --expect examples/frames.txt "$scratch/plasma-pc"
echo "built with pkg-config, the same frames"
# Without SCALER_PROGRAM the link fails, naming it.
if pc_build "$scratch/undeclared-pc" "$scratch/undeclared/plasma.cpp" 2>"$scratch/undeclared-pc.log" ||
  ! grep -q 'SCALER_PROGRAM' "$scratch/undeclared-pc.log"; then
  echo "$0: linked without SCALER_PROGRAM, or failed without naming it:" >&2
  cat "$scratch/undeclared-pc.log" >&2
  exit 1
fi
echo "linked without SCALER_PROGRAM: $(grep -o 'undefined reference to .*SCALER_PROGRAM.' "$scratch/undeclared-pc.log" | head -1)"

# A page of one's own: the web kit's package (the web build's) unpacked
# beside the others, and examples/ built with emcmake against them alone.
scripts/web.sh >/dev/null
scripts/install-deps.sh --only chromium
web_deb=$(ls -t "${WEB_BUILD_DIR:-build-web}"/scaler-demos-web_*.deb | head -1)
dpkg -x "$web_deb" "$scratch/root"
echo "unpacked $(basename "$web_deb")"
if grep -rlaF -- "$(pwd -P)" "$prefix/share/scaler-demos/web"; then
  echo "$0: the web kit holds a path of the build" >&2
  exit 1
fi
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} emcmake cmake -S examples -B "$scratch/plasma-web" -G Ninja \
  -DScalerDemos_DIR="$prefix/share/scaler-demos/web/cmake" -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
NODE_PATH=${NODE_PATH:-/usr/share/nodejs} cmake --build "$scratch/plasma-web" >/dev/null
for file in index.html web.js web.css programs.js plasma.js; do
  [ -f "$scratch/plasma-web/bin/$file" ] || { echo "$0: the page has no $file" >&2; exit 1; }
done
tests/web/run.sh --example "$scratch/plasma-web/bin" "$scratch/plasma/bin"
echo "built with emcmake against the web kit: its page shows plasma in chromium, as headless"
