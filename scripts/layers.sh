#!/usr/bin/env bash
# The layers, checked: which folders a file may include from. Reads every
# source and header (.c .cc .cpp .cxx .h .hh .hpp .hxx .inc .inl .ipp ...,
# any case) of every layer, "..." and <...> alike, and fails, naming the file,
# its line and the rule, when one includes a header of a layer it may not see
# ("host/frames.h" or <host/frames.h> in a demo), climbs out of its folder
# ("../host/frames.h"), names its header through a macro, includes a header
# another folder of the host keeps private, or, below the host, includes a
# library from outside (SDL2, libpng, ...). CI runs it first; every build too.
#   scripts/layers.sh [ROOT]   check the tree at ROOT (default: this one)
#   scripts/layers.sh --help   this text
set -euo pipefail
if [ "${1:-}" = --help ] || [ "${1:-}" = -h ]; then
  sed -n '2,11s/^# \{0,1\}//p' "$0"
  exit 0
fi
root=${1:-$(cd "$(dirname "$0")/.." && pwd)}

# The layer table: a folder, and the folders whose headers its files may
# include. Arrows point down only: the emulated PC sees nothing of ours,
# MCGA sees the PC, the demos (and the examples, programs of the same kind)
# see MCGA and the PC; the picture conversion the programs load
# (tools/convert/) sees only its own libraries; the host sees the PC and the
# conversion; the picture tool (tools/) and the programs' main() (main/) sit
# on top. scaler/ is the build's generated headers (the list of programs, the
# build's features). A file belongs to the longest folder of the table that
# holds it. Folders not listed (devel/, tests/, bench/) may include anything.
layers=(
  "platform: platform"
  "MCGA: MCGA platform"
  "demos: demos MCGA platform"
  "examples: examples MCGA platform"
  "tools/convert: tools/convert"
  "host: host platform tools/convert scaler"
  "tools: tools tools/convert host platform MCGA scaler"
  "main: main demos MCGA host platform scaler"
)
# The folders a header may come from, for telling <host/frames.h> from a
# system header such as <sys/stat.h>.
ours="platform MCGA demos examples tools host main devel tests bench scaler"
# Below the host, <...> names the C++ standard library, the few C and POSIX
# headers the emulated PC needs, or the compiler's vector intrinsics.
lower="platform MCGA demos examples"
system_ok='^([a-z_0-9]+|unistd\.h|fcntl\.h|sys/stat\.h|sys/types\.h|emmintrin\.h|immintrin\.h|wasm_simd128\.h)$'
# A folder of the host keeps its headers to itself (and to the tests), but
# for the ones named here, which the rest of the host includes: a backend's
# or a sink's own header, and the folders that serve the others (*: all).
# A folder not named here keeps all of its headers.
public=(
  "host/headless: headless_backend.h"
  "host/keys: *"
  "host/output: *"
  "host/picture: picture_argument.h picture_module.h"
  "host/png: *"
  "host/record: capture.h output_checks.h outputs.h"
  "host/terminal: terminal_backend.h terminal_settings.h"
  "host/text: *"
  "host/view: *"
  "host/web: web_backend.h"
  "host/window: window_backend.h window_settings.h"
)

failures=0
fail() {
  echo "$1" >&2
  failures=$((failures + 1))
}

# The row of the table a file at `rel` belongs to, into `row`: the longest
# folder that holds it.
row_of() {
  local rel=$1 entry layer
  row=
  for entry in "${layers[@]}"; do
    layer=${entry%%:*}
    if [[ "$rel" == "$layer"/* ]] && [ ${#layer} -gt ${#row} ]; then row=$layer; fi
  done
}

# Whether the file in folder `from` may include the header `target` of the
# host: a header of another folder of the host must be one that folder shows.
shown() {
  local from=$1 target=$2 folder=${2%/*} entry names
  [ "$folder" = host ] && return 0
  [[ "$from" == "$folder" || "$from" == "$folder"/* ]] && return 0
  for entry in "${public[@]}"; do
    [ "${entry%%:*}" = "$folder" ] || continue
    read -r -a names <<< "${entry#*:}"
    for name in "${names[@]}"; do
      [ "$name" = '*' ] || [ "$name" = "${target##*/}" ] && return 0
    done
  done
  return 1
}

check_file() {
  local file=$1 rel=${1#"$root"/} layer allowed rule line text form target named a ok
  layer=$2
  for entry in "${layers[@]}"; do
    [ "${entry%%:*}" = "$layer" ] && read -r -a allowed <<< "${entry#*:}"
  done
  rule="$layer/ may include only $(printf '%s/ ' "${allowed[@]}" | sed 's/ $//; s/ /, /g')"
  while IFS=: read -r line text; do
    if ! [[ "$text" =~ include[[:space:]]*([<\"])([^>\"]*) ]]; then
      fail "$rel:$line: includes through a macro: name the header itself, so that the layers can be checked ($rule)"
      continue
    fi
    form=${BASH_REMATCH[1]}
    target=${BASH_REMATCH[2]}
    if [ "$form" = '<' ]; then named="<$target>"; else named="\"$target\""; fi
    if [[ "$target" == *..* ]]; then
      fail "$rel:$line: includes $named: a header is named from the source root, never with '..' ($rule)"
      continue
    fi
    if [[ "$target" == */* ]] && [[ " $ours " == *" ${target%%/*} "* ]]; then
      ok=
      for a in "${allowed[@]}"; do [[ "$target" == "$a"/* ]] && ok=1; done
      if [ -z "$ok" ]; then
        fail "$rel:$line: includes $named: $rule"
      elif [[ "$target" == host/* ]] && ! shown "${rel%/*}" "$target"; then
        fail "$rel:$line: includes $named: a header private to ${target%/*}/ (the headers a folder shows are listed in scripts/layers.sh)"
      fi
    elif [ "$form" = '<' ] && [[ " $lower " == *" $layer "* ]] && ! [[ "$target" =~ $system_ok ]]; then
      fail "$rel:$line: includes $named: below the host, $layer/ includes only the standard library (no outside libraries)"
    fi
  done < <(grep -nE '^[[:space:]]*#[[:space:]]*include' "$file" || true)
}

# Every file of every layer whose name says C or C++.
extensions=(c cc cp cpp cxx c++ h hh hp hpp hxx h++ inc inl ipp tcc tpp txx ixx cppm)
names=()
for e in "${extensions[@]}"; do names+=(-o -iname "*.$e"); done
for entry in "${layers[@]}"; do
  layer=${entry%%:*}
  [ -d "$root/$layer" ] || continue
  while IFS= read -r -d '' file; do
    # A folder within another row is checked by that row.
    row_of "${file#"$root"/}"
    [ "$row" = "$layer" ] && check_file "$file" "$layer"
  done < <(find "$root/$layer" -type f \( -false "${names[@]}" \) -print0 | sort -z)
done

if [ "$failures" -gt 0 ]; then
  echo "layers: $failures include(s) across the layers (the table is in scripts/layers.sh)" >&2
  exit 1
fi
echo "layers: clean"
