#!/usr/bin/env bash
# What `pcxtool convert` costs for a photo: a 4000x3000 JPEG (made by
# ImageMagick's plasma, quality 90) converted to a 320x200 256-colour PCX,
# against ImageMagick told the size it needs (-define jpeg:size=640x400,
# which has libjpeg decode at 1/4 or 1/8 scale) resizing to 320x200 and
# reducing to 256 colours. The two take turns, RUNS rounds each, so that a
# shared and loaded machine weighs on both alike; the figures are the median
# wall time, processor time and peak memory (/usr/bin/time) of each, and
# pcxtool's as a multiple of ImageMagick's (the aim: at most 1 in time).
#
#   bench/pcxtool_jpeg.sh [BUILD_DIR] [RUNS] [JPEG]
#
# With JPEG, that picture is converted instead of the plasma.
set -euo pipefail
build=${1:-build}
runs=${2:-9}
pcxtool=$build/tools/pcxtool
[ -x "$pcxtool" ] || { echo "$0: no $pcxtool (scripts/build.sh)" >&2; exit 66; }
[ -x /usr/bin/convert ] || { echo "$0: needs ImageMagick's /usr/bin/convert" >&2; exit 69; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
photo=${3:-}
if [ -z "$photo" ]; then
  photo=$work/photo.jpg
  /usr/bin/convert -seed 7 -size 4000x3000 plasma:fractal -blur 0x2 -quality 90 "$photo"
fi

# One run: wall seconds, processor seconds and peak kilobytes, on one line.
measure() {
  /usr/bin/time -f '%e %U %S %M' -o "$work/time" "$@" > /dev/null 2>&1
  awk '{ printf "%s %.2f %s\n", $1, $2 + $3, $4 }' "$work/time"
}

: > "$work/pcxtool"
: > "$work/magick"
for ((i = 0; i < runs; ++i)); do
  measure "$pcxtool" convert "$photo" "$work/p.pcx" >> "$work/pcxtool"
  measure /usr/bin/convert -define jpeg:size=640x400 "$photo" -resize '320x200!' -colors 256 \
    "$work/m.pcx" >> "$work/magick"
done

median() {  # median of column $2 of file $1
  sort -g -k"$2","$2" "$1" | awk -v c="$2" '{ v[NR] = $c } END { print v[int((NR + 1) / 2)] }'
}
read -r w1 c1 m1 <<< "$(median "$work/pcxtool" 1) $(median "$work/pcxtool" 2) $(median "$work/pcxtool" 3)"
read -r w2 c2 m2 <<< "$(median "$work/magick" 1) $(median "$work/magick" 2) $(median "$work/magick" 3)"
echo "$(identify -format '%wx%h' "$photo") JPEG to a 320x200 PCX, median of $runs runs each:"
awk -v w1="$w1" -v c1="$c1" -v m1="$m1" -v w2="$w2" -v c2="$c2" -v m2="$m2" 'BEGIN {
  row = "  %-30s %6.2f s wall  %6.2f s CPU  %7.1f MB peak\n"
  printf row, "pcxtool convert", w1, c1, m1 / 1024
  printf row, "ImageMagick -define jpeg:size", w2, c2, m2 / 1024
  printf "  pcxtool / ImageMagick: %.2fx wall, %.2fx CPU, %.2fx memory\n", w1 / w2, c1 / c2, m1 / m2
}'
