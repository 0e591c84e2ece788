#!/usr/bin/env bash
# The layers, checked: which folders a file may include from. Fails, naming
# the file, its line and the rule, when one includes a header of a layer it
# may not see ("host/frames.h" in a demo), climbs out of its folder
# ("../host/frames.h"), or, below the host, includes a library from outside
# (SDL2, libpng, ...). CI runs it first; every build runs it too.
#   scripts/layers.sh [ROOT]   check the tree at ROOT (default: this one)
#   scripts/layers.sh --help   this text
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,8s/^# \{0,1\}//p' "$0"
  exit 0
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The layer table: a folder, and the folders whose headers its files may
# include. Arrows point down only: the emulated PC sees nothing of ours,
# MCGA sees the PC, the demos (and the examples, programs of the same kind)
# see MCGA and the PC, the host sees the PC, and
# only the programs' main() (main/) sees both a demo and the host. Folders
# not listed (tools/, tests/, bench/) may include anything.
layers=(
  "platform: platform"
  "MCGA: MCGA platform"
  "demos: demos MCGA platform"
  "examples: examples MCGA platform"
  "host: host platform"
  "main: main demos MCGA host platform"
)
# Below the host, <...> names the C++ standard library, the few C and POSIX
# headers the emulated PC needs, or the compiler's vector intrinsics.
lower="platform MCGA demos examples"
system_ok='^([a-z_0-9]+|unistd\.h|fcntl\.h|sys/stat\.h|sys/types\.h|emmintrin\.h|immintrin\.h)$'

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

for entry in "${layers[@]}"; do
  layer=${entry%%:*}
  read -r -a allowed <<< "${entry#*:}"
  rule="$layer/ may include only $(printf '%s/ ' "${allowed[@]}" | sed 's/ $//; s/ /, /g')"
  [ -d "$root/$layer" ] || continue
  while IFS= read -r -d '' file; do
    rel=${file#"$root"/}
    while IFS=: read -r line text; do
      [[ "$text" =~ include[[:space:]]*([<\"])([^>\"]*) ]] || continue
      target=${BASH_REMATCH[2]}
      if [ "${BASH_REMATCH[1]}" = '"' ]; then
        if [[ "$target" == *..* ]]; then
          fail "$rel:$line: includes \"$target\": a header is named from the source root, never with '..' ($rule)"
        elif [[ "$target" == */* ]]; then
          top=${target%%/*}
          ok=
          for a in "${allowed[@]}"; do [ "$top" = "$a" ] && ok=1; done
          [ -n "$ok" ] || fail "$rel:$line: includes \"$target\": $rule"
        fi
      elif [[ " $lower " == *" $layer "* ]] && ! [[ "$target" =~ $system_ok ]]; then
        fail "$rel:$line: includes <$target>: below the host, $layer/ includes only the standard library (no outside libraries)"
      fi
    done < <(grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*[<"]' "$file" || true)
  done < <(find "$root/$layer" -type f \( -name '*.cpp' -o -name '*.h' -o -name '*.inc' \) -print0 | sort -z)
done

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures include(s) across the layers (the table is in scripts/layers.sh)" >&2
  exit 1
fi
echo "layers: clean"
