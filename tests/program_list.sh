#!/usr/bin/env bash
# A program's SUMMARY and KEYS with quotes, a `;`, a backslash, an @NAME@
# and UTF-8 stay whole in every file scaler_add_program makes of them: the
# build tree's programs.json, programs.js, programs.tsv and programs.h, and
# the main() whose texts --help prints.
#   tests/program_list.sh SOURCE_DIR
set -euo pipefail
src=$(cd "$1" && pwd)
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
summary='a "quoted" plasma; a back\slash, @p@ and été'
keys='Enter; then any key ("Esc" ends it)'
cat > "$scratch/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.25)
project(texts LANGUAGES CXX)
add_library(ScalerDemos::program INTERFACE IMPORTED)
include($src/cmake/ScalerProgram.cmake)
file(READ \${CMAKE_SOURCE_DIR}/summary.txt summary)
file(READ \${CMAKE_SOURCE_DIR}/keys.txt keys)
scaler_add_program(texts SOURCES texts.cpp SUMMARY "\${summary}" KEYS "\${keys}")
CMAKE
printf '%s' "$summary" > "$scratch/summary.txt"
printf '%s' "$keys" > "$scratch/keys.txt"
echo 'SCALER_PROGRAM("texts", nullptr, nullptr);' > "$scratch/texts.cpp"
cmake -S "$scratch" -B "$scratch/build" >/dev/null
b=$scratch/build
fail() { echo "$0: $*" >&2; exit 1; }

# JSON and the page's script (the same list after its assignment).
for file in programs.json programs.js; do
  got=$(/usr/bin/python3 - "$b/$file" <<'PY'
import json, sys
text = open(sys.argv[1], encoding="utf-8").read()
if sys.argv[1].endswith(".js"):
    text = text[text.index("=") + 1:].rstrip().rstrip(";")
    programs = json.loads(text)
else:
    programs = json.loads(text)["programs"]
print(programs[0]["summary"]); print(programs[0]["keys"])
PY
  ) || fail "$file does not parse"
  [ "$got" = "$summary"$'\n'"$keys" ] || fail "$file holds '$got'"
done
[ "$(cut -f4 "$b/programs.tsv")" = "$summary" ] || fail "programs.tsv: $(cut -f4 "$b/programs.tsv")"
[ "$(cut -f5 "$b/programs.tsv")" = "$keys" ] || fail "programs.tsv: $(cut -f5 "$b/programs.tsv")"

# C++: the list's header and main(), compiled with a ProgramMain that
# prints what --help would.
cat > "$scratch/print.cpp" <<'CPP'
#include <cstdio>
#include "main/program_main.h"
#include "scaler/programs.h"
int ProgramMain(int, char**, const ProgramPlace& place) {
  std::printf("%s\n%s\n%s\n", place.summary, place.keys, scaler::kListedPrograms[0].summary);
  return 0;
}
CPP
c++ -std=c++20 -Wall -Werror -I"$src" -I"$b/generated" -o "$scratch/print" "$scratch/print.cpp" \
  "$b/texts_main.cpp"
got=$("$scratch/print")
[ "$got" = "$summary"$'\n'"$keys"$'\n'"$summary" ] || fail "C++ holds '$got'"
echo "summary and keys whole in programs.json, .js, .tsv, programs.h and main()"
