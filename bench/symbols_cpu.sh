#!/usr/bin/env bash
# The terminal's Unicode symbols against chafa's own tool on the same
# frames: stretch3's fade and zoom captured headless, then drawn as
# symbols of COLSxROWS cells (default 100x40) by symbols_bench and by
# `chafa -f symbols -w 2 --threads 2` with the same symbols, colours and
# no dithering, stretched over the same cells. Prints each one's processor
# time a frame.
#   bench/symbols_cpu.sh BUILD_DIR [COLSxROWS]
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,8p' "$0" >&2; exit 64; }
build=$1 size=${2:-100x40}
# chafa's tool, the yardstick.
"$(dirname "$0")/../scripts/install-deps.sh" --only chafa
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/demos/stretch3" --video headless --keys "enter +70 space +400 space" \
  --capture "$scratch/frames" >/dev/null 2>&1 || true
# The fade (every cell changes at every frame) and the zoom (a picture
# that shrinks and grows on black), each on its own.
mkdir -p "$scratch/fade" "$scratch/zoom"
find "$scratch/frames" -name '*.png' | sort | head -70 | xargs -I{} mv {} "$scratch/fade/"
mv "$scratch"/frames/*.png "$scratch/zoom/"
for part in fade zoom; do
  frames=$(find "$scratch/$part" -name '*.png' | wc -l)
  echo "$part, symbols_bench: $("$build/bench/symbols_bench" "$scratch/$part" "$size")"
  /usr/bin/time -o "$scratch/time" -f '%e %U %S' chafa -f symbols -w 2 --threads 2 --size "$size" \
    --stretch --symbols block+space+sextant-wide-ugly --dither none --preprocess off -c full \
    --animate off "$scratch/$part"/*.png >/dev/null
  read -r wall user sys <"$scratch/time"
  awk -v n="$frames" -v u="$user" -v s="$sys" -v w="$wall" -v size="$size" -v part="$part" 'BEGIN {
    printf "%s, chafa:         %d frames at %s: %.2f ms CPU a frame, %.0f frames a second\n",
      part, n, size, (u + s) * 1000 / n, n / w }'
done
