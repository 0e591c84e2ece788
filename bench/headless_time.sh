# Sourced by the recording benches. `measure ARGS...` prints "wall cpu":
# the seconds of wall and CPU time (user + system) of one headless run of
# $program with the keys $keys and ARGS, pinned to the processors
# $cpu_list, each the best of three. Outputs go under $work, which each run
# clears first.
measure() {
  local best_wall=999999 best_cpu=999999
  for _ in 1 2 3; do
    rm -rf "$work/cap" "$work"/run.*
    /usr/bin/time -o "$work/time" -f '%e %U %S' taskset -c "$cpu_list" "$program" \
      --video headless --drive "C=$drive" --keys "$keys" "$@" >/dev/null 2>&1
    read -r wall user sys <"$work/time"
    best_wall=$(python3 -c "print(min($best_wall, $wall))")
    best_cpu=$(python3 -c "print(min($best_cpu, round($user + $sys, 2)))")
  done
  echo "$best_wall $best_cpu"
}
