#!/usr/bin/env bash
# The terminal's Unicode symbols against chafa's own tool on the same
# frames: stretch3's fade and zoom and stretch2's stepped zoom, captured
# headless, then drawn as symbols of COLSxROWS cells (default 100x40 and
# 300x100) by symbols_bench and by `chafa -f symbols -w 2 --threads 2` with
# the same symbols, colours and no dithering, stretched over the same
# cells. The frames that show a picture for the first time (the fade, an
# animation's first cycle) and those shown before (its steady state) are
# measured apart. ROUNDS rounds (default 5) take turns with the tool;
# printed for each: the processor time a frame of each, their ratio as a
# median with its range over the rounds, and the frames a second of each.
#   bench/symbols_cpu.sh BUILD_DIR [COLSxROWS...]
set -euo pipefail
[ $# -ge 1 ] || { sed -n '2,12p' "$0" >&2; exit 64; }
build=$1
shift
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(100x40 300x100)
rounds=${ROUNDS:-5}
# chafa's tool, the yardstick.
"$(dirname "$0")/../scripts/install-deps.sh" --only chafa
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
"$build/demos/stretch3" --video headless --keys "enter +70 space +200 space" \
  --capture "$scratch/s3" >/dev/null 2>&1 || true
"$build/demos/stretch2" --video headless --keys "enter +150 space" \
  --capture "$scratch/s2" >/dev/null 2>&1 || true
# The fade (every cell changes at every frame), the zoom (a picture that
# shrinks and grows on black), stretch2 (the whole screen at every frame).
mkdir -p "$scratch/fade" "$scratch/zoom" "$scratch/stretch2"
find "$scratch/s3" -name '*.png' | sort | head -70 | xargs -I{} mv {} "$scratch/fade/"
mv "$scratch"/s3/*.png "$scratch/zoom/"
mv "$scratch"/s2/*.png "$scratch/stretch2/"
parts=(fade zoom stretch2)
# Each part's frames as new (first shown) and again (shown before), by
# their bytes: a capture writes the same picture as the same file.
for part in "${parts[@]}"; do
  mkdir -p "$scratch/$part.new" "$scratch/$part.again"
  for f in $(find "$scratch/$part" -name '*.png' | sort); do
    sum=$(md5sum <"$f")
    if grep -qxF "$sum" "$scratch/$part.sums" 2>/dev/null; then
      ln "$f" "$scratch/$part.again/"
    else
      echo "$sum" >>"$scratch/$part.sums"
      ln "$f" "$scratch/$part.new/"
    fi
  done
done

# chafa on the files of DIR: "frames cpu_ms_a_frame frames_a_second". A
# handful of files is given over and over, at least 60 frames in all, so
# that its start is spread as thinly as over the other parts (the tool
# keeps nothing from one file to the next).
chafa_on() {
  local dir=$1 size=$2 n files=()
  while [ ${#files[@]} -lt 60 ]; do
    files+=("$dir"/*.png)
  done
  n=${#files[@]}
  /usr/bin/time -o "$scratch/time" -f '%e %U %S' chafa -f symbols -w 2 --threads 2 \
    --size "$size" --stretch --symbols block+space+sextant-wide-ugly --dither none \
    --preprocess off -c full --animate off "${files[@]}" >/dev/null
  read -r wall user sys <"$scratch/time"
  awk -v n="$n" -v u="$user" -v s="$sys" -v w="$wall" \
    'BEGIN { printf "%d %.3f %.1f\n", n, (u + s) * 1000 / n, (w > 0 ? n / w : 0) }'
}

: >"$scratch/results"
for size in "${sizes[@]}"; do
  for round in $(seq "$rounds"); do
    for i in "${!parts[@]}"; do
      part=${parts[$i]}
      # symbols_bench's lines: "new N frames at CxR: MS ms CPU a frame, FPS frames a second, ..."
      "$build/bench/symbols_bench" "$scratch/$part" "$size" >"$scratch/ours"
      for class in new again; do
        read -r n ms fps < <(awk -v c="$class" '$1 == c { print $2, $6, $11 }' "$scratch/ours")
        [ "$n" -gt 0 ] || continue
        read -r _ chafa_ms chafa_fps < <(chafa_on "$scratch/$part.$class" "$size")
        echo "$size $i $part $class $n $ms $chafa_ms $fps $chafa_fps" >>"$scratch/results"
      done
    done
  done
done

echo "symbols against chafa -w 2 --threads 2, $rounds rounds, processor time a frame (medians)"
sort -k1,1 -k2,2n -k4,4r "$scratch/results" | cut -d' ' -f1,3- | awk '
  function median(list, n,   i, j, t, v) {
    split(list, v, " ")
    for (i = 2; i <= n; ++i) for (j = i; j > 1 && v[j - 1] + 0 > v[j] + 0; --j) {
      t = v[j]; v[j] = v[j - 1]; v[j - 1] = t
    }
    lo = v[1]; hi = v[n]
    return n % 2 ? v[(n + 1) / 2] : (v[n / 2] + v[n / 2 + 1]) / 2
  }
  function flush() {
    if (key == "") return
    m = median(ratios, k); rlo = lo; rhi = hi
    printf "%-8s %-9s %-6s %4d frames: %7.2f ms against %7.2f ms, %.2fx (%.2f-%.2f); %4.0f frames/s against %4.0f\n",
      size, part, class, frames, median(ours, k), median(theirs, k), m, rlo, rhi,
      median(ofps, k), median(tfps, k)
  }
  {
    if ($1 " " $2 " " $3 != key) {
      flush(); key = $1 " " $2 " " $3; size = $1; part = $2; class = $3; frames = $4
      k = 0; ratios = ours = theirs = ofps = tfps = ""
    }
    ++k
    ratios = ratios " " ($6 > 0 ? $5 / $6 : 0); ours = ours " " $5; theirs = theirs " " $6
    ofps = ofps " " $7; tfps = tfps " " $8
  }
  END { flush() }'
