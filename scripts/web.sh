#!/usr/bin/env bash
# The demos in a web page: builds the three programs for WebAssembly with
# Debian's emscripten (installed if missing) into build-web/, and puts the
# page, the programs, drive C: and the console fonts into build-web/site/,
# a static folder that any web server can host.
#   scripts/web.sh                 build the site
#   scripts/web.sh --test          build, run the unit tests under node and
#                                  the page's tests in chromium
#   scripts/web.sh --serve [PORT]  build, then serve the site on
#                                  http://127.0.0.1:PORT/ (8000)
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${WEB_BUILD_DIR:-build-web}
site=$dir/site
mode=${1:-}
case "$mode" in
  "" | --test | --serve) ;;
  *) echo "usage: $0 [--test | --serve [PORT]]" >&2; exit 64 ;;
esac
port=${2:-8000}
if [ "$mode" = --serve ] && ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "$0: bad port '$port'" >&2
  exit 64
fi

# Emscripten, GoogleTest's sources for the wasm unit tests, the console fonts.
packages=(emscripten googletest console-setup-linux gzip python3)
# The page's tests drive Debian's chromium.
[ "$mode" = --test ] && packages+=(chromium)
scripts/install-deps.sh --only "${packages[@]}"
# Debian's emscripten finds its JavaScript modules there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCALER_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "${JOBS:-6}"

# The site: the page, each program's .js and .wasm, drive C: as shipped,
# and the console fonts that the font reader tries, stored uncompressed.
rm -rf "$site"
mkdir -p "$site/C" "$site/fonts"
cp web/index.html web/web.css web/web.js "$site/"
for program in stretch1 stretch2 stretch3; do
  cp "$dir/demos/$program.js" "$dir/demos/$program.wasm" "$site/"
done
drive=()
while IFS= read -r file; do
  mkdir -p "$site/C/$(dirname "$file")"
  cp "dosroot/C/$file" "$site/C/$file"
  drive+=("\"$file\"")
done < <(cd dosroot/C && find . -type f -printf '%P\n' | sort)
fonts=()
for name in $(grep -o '"[A-Za-z0-9-]*\.psf\.gz"' host/text/console_font.cpp | tr -d '"'); do
  font=/usr/share/consolefonts/$name
  [ -f "$font" ] || continue
  gzip -dc "$font" > "$site/fonts/${name%.gz}"
  fonts+=("\"${name%.gz}\"")
done
(IFS=,; printf '{"drive": [%s], "fonts": [%s]}\n' "${drive[*]}" "${fonts[*]}") > "$site/files.json"
echo "site: $site ($(du -sh "$site" | cut -f1))"

case "$mode" in
  --test)
    ctest --test-dir "$dir" --parallel "${JOBS:-6}" --output-on-failure
    tests/web/run.sh "$site"
    ;;
  --serve)
    echo "serving http://127.0.0.1:$port/ (Ctrl-C ends)"
    exec python3 -m http.server --bind 127.0.0.1 --directory "$site" "$port"
    ;;
esac
