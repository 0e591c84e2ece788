#!/usr/bin/env bash
# What starting a program costs: a headless stretch1 run through its five
# screens, timed with hyperfine against /bin/true and against a C++ hello
# world linked with libstdc++ (the least a program of ours can cost). The
# machine may be shared and loaded, so the figures to compare are the
# minimum and the low percentiles, as ratios to /bin/true in the same run.
#
#   bench/startup.sh [BUILD_DIR] [RUNS] [PROGRAM...]
#
# With PROGRAMs (paths of other builds of stretch1, each in a tree with its
# share/), those are timed beside the one of BUILD_DIR.
set -euo pipefail
build=${1:-build}
runs=${2:-300}
shift $(($# > 2 ? 2 : $#))
command -v hyperfine >/dev/null || { echo "hyperfine is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

printf '#include <iostream>\nint main() { std::cout << ""; }\n' > "$work/hello.cpp"
c++ -O2 "$work/hello.cpp" -o "$work/hello"

keys='enter enter enter enter enter'
commands=(/bin/true "$work/hello")
for program in "$build/demos/stretch1" "$@"; do
  "$program" --video headless --keys "$keys" >/dev/null
  commands+=("$(printf '%q --video headless --keys %q' "$program" "$keys")")
done
echo "libraries of $build/demos/stretch1:"
ldd "$build/demos/stretch1" | awk '{print "  " $1}'

hyperfine -N --warmup 20 --runs "$runs" --export-json "$work/times.json" "${commands[@]}" >/dev/null 2>&1
python3 - "$work/times.json" "$work/" <<'EOF'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
def quantiles(r):
    t = sorted(r["times"])
    return [t[0], t[len(t) // 20], t[len(t) // 4], t[len(t) // 2]]
base = quantiles(results[0])
print("| command | min ms | p5 | p25 | median | min / true | p5 / true |")
print("|---|---|---|---|---|---|---|")
for r in results:
    q = quantiles(r)
    name = r["command"].split(" --video")[0].replace(sys.argv[2], "")
    print("| %s | %.3f | %.3f | %.3f | %.3f | %.2f | %.2f |"
          % (name, *(x * 1e3 for x in q), q[0] / base[0], q[1] / base[1]))
EOF
