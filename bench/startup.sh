#!/usr/bin/env bash
# What starting a program costs: a headless stretch1 run through its five
# screens against /bin/true and against a C++ hello world (linked as c++
# links it, with the shared libstdc++, and with -static-libstdc++). The
# commands take turns, RUNS rounds of one spawn each, so that a machine
# that is shared and loaded weighs on all of them alike; the figure to
# compare is the fastest spawn of each, as a multiple of /bin/true's (the
# aim: within 2.5 times), with the median beside it.
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [PROGRAM...]
#
# With PROGRAMs (paths of other builds of stretch1, each in a tree with its
# share/), those are timed beside the one of BUILD_DIR.
set -euo pipefail
build=${1:-build}
runs=${2:-300}
shift $(($# > 2 ? 2 : $#))
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#include <iostream>\nint main() { std::cout << ""; }\n' > "$work/hello.cpp"
c++ -O2 "$work/hello.cpp" -o "$work/hello"
c++ -O2 -static-libstdc++ "$work/hello.cpp" -o "$work/hello-static-libstdc++"

# The timer: spawns each command in turn, standard output and error to
# /dev/null, and keeps every spawn's wall time to its exit.
cat > "$work/spawns.c" <<'C'
#define _GNU_SOURCE
#include <fcntl.h>
#include <spawn.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>

extern char** environ;

static int by_value(const void* a, const void* b) {
  const double x = *(const double*)a, y = *(const double*)b;
  return (x > y) - (x < y);
}

/* spawns RUNS LABEL ARGV... -- LABEL ARGV... -- ... */
int main(int argc, char** argv) {
  const int runs = atoi(argv[1]);
  char** labels[64];
  char** commands[64];
  int n = 0;
  for (int i = 2; i < argc && n < 64; ++n) {
    labels[n] = &argv[i];
    commands[n] = &argv[i + 1];
    while (i < argc && strcmp(argv[i], "--") != 0) ++i;
    if (i < argc) argv[i++] = NULL;
  }
  double* times = calloc((size_t)(n * runs), sizeof *times);
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  for (int r = 0; r < runs; ++r)
    for (int c = 0; c < n; ++c) {
      struct timespec a, b;
      pid_t pid;
      int status;
      clock_gettime(CLOCK_MONOTONIC, &a);
      if (posix_spawn(&pid, commands[c][0], &quiet, NULL, commands[c], environ) != 0) {
        perror(commands[c][0]);
        return 1;
      }
      waitpid(pid, &status, 0);
      clock_gettime(CLOCK_MONOTONIC, &b);
      if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        fprintf(stderr, "%s failed\n", labels[c][0]);
        return 1;
      }
      times[c * runs + r] = (double)(b.tv_sec - a.tv_sec) * 1e3 + (double)(b.tv_nsec - a.tv_nsec) / 1e6;
    }
  double best[64], median[64];
  for (int c = 0; c < n; ++c) {
    qsort(&times[c * runs], (size_t)runs, sizeof *times, by_value);
    best[c] = times[c * runs];
    median[c] = times[c * runs + runs / 2];
  }
  printf("| command | fastest ms | median ms | fastest / true | fastest / hello |\n");
  printf("|---|---|---|---|---|\n");
  for (int c = 0; c < n; ++c)
    printf("| %s | %.3f | %.3f | %.2f | %.2f |\n", labels[c][0], best[c], median[c],
           best[c] / best[0], best[c] / best[1]);
  return 0;
}
C
cc -O2 "$work/spawns.c" -o "$work/spawns"

keys='enter enter enter enter enter'
args=("$runs" /bin/true /bin/true -- "c++ hello" "$work/hello" --
      "c++ hello, -static-libstdc++" "$work/hello-static-libstdc++")
for program in "$build/demos/stretch1" "$@"; do
  args+=(-- "$program" "$program" --video headless --keys "$keys")
done
echo "libraries of $build/demos/stretch1:"
ldd "$build/demos/stretch1" | awk '{print "  " $1}'
echo "fastest of $runs spawns of each, in turns:"
"$work/spawns" "${args[@]}"
