#!/usr/bin/env bash
# What a headless frame of stretch2 costs in copies: the bytes that memcpy
# and memmove move in a headless run through PASSES passes of its loop,
# divided by the screens it showed (one a pass). The calls are counted by a
# small library preloaded into the run (calls the compiler inlines, such as
# a fixed copy of a few hundred bytes, are not seen).
#
#   bench/frame_copies.sh [BUILD_DIR] [PASSES]
set -euo pipefail
build=${1:-build}
passes=${2:-1000}
program="$build/demos/stretch2"
[ -x "$program" ] || { echo "no $program: build first" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cat > "$work/count.c" <<'C'
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static unsigned long long bytes, calls;
static void* (*real_memcpy)(void*, const void*, size_t);
static void* (*real_memmove)(void*, const void*, size_t);

void* memcpy(void* to, const void* from, size_t n) {
  if (!real_memcpy) real_memcpy = dlsym(RTLD_NEXT, "memcpy");
  bytes += n;
  ++calls;
  return real_memcpy(to, from, n);
}
void* memmove(void* to, const void* from, size_t n) {
  if (!real_memmove) real_memmove = dlsym(RTLD_NEXT, "memmove");
  bytes += n;
  ++calls;
  return real_memmove(to, from, n);
}
__attribute__((destructor)) static void report(void) {
  const char* out = getenv("FRAME_COPIES_OUT");
  FILE* f = out ? fopen(out, "w") : NULL;
  if (f) {
    fprintf(f, "%llu %llu\n", bytes, calls);
    fclose(f);
  }
}
C
cc -O2 -shared -fPIC "$work/count.c" -o "$work/count.so" -ldl

keys="enter +$passes space"
"$program" --video headless --keys "$keys" --capture "$work/capture" >/dev/null
frames=$(wc -l < "$work/capture/frames.tsv")
FRAME_COPIES_OUT="$work/copies" LD_PRELOAD="$work/count.so" \
  "$program" --video headless --keys "$keys" >/dev/null
read -r bytes calls < "$work/copies"
echo "stretch2 headless, $passes passes: $frames frames recorded"
echo "memcpy+memmove: $bytes bytes in $calls calls"
echo "per pass: $((bytes / passes)) bytes in $((calls / passes)) calls"
