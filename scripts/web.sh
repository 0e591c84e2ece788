#!/usr/bin/env bash
# The demos in a web page: builds the three programs for WebAssembly with
# Debian's emscripten (installed if missing) into build-web/, and puts the
# page and the programs (each with drive C: and the console fonts inside)
# into build-web/site/, a static folder that any web server can host and
# that also opens from disk (file://); and the web kit's package,
# build-web/scaler-demos-web_*.deb, for pages of one's own.
#   scripts/web.sh                 build the site
#   scripts/web.sh --test          build, run the unit tests under node and
#                                  the page's tests in chromium
#   scripts/web.sh --serve [PORT]  build, then serve the site on
#                                  http://127.0.0.1:PORT/ (8000)
#   scripts/web.sh --help          this text
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${WEB_BUILD_DIR:-build-web}
site=$dir/site
mode=${1:-}
case "$mode" in
  "" | --test | --serve) ;;
  -h | --help) sed -n '2,14s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: $0 [--test | --serve [PORT]]" >&2; exit 64 ;;
esac
port=${2:-8000}
if [ "$mode" = --serve ] && ! [[ "$port" =~ ^[0-9]+$ ]]; then
  echo "$0: bad port '$port'" >&2
  exit 64
fi

# Emscripten, GoogleTest's sources for the wasm unit tests, the console
# fonts. npm (with node) brings the page's bundler and picture library.
packages=(emscripten googletest console-setup-linux gzip python3)
# The page's tests drive Debian's chromium, make their photos with ImageMagick
# and read the recordings with ffprobe.
[ "$mode" = --test ] && packages+=(chromium imagemagick ffmpeg)
scripts/install-deps.sh --only "${packages[@]}"
# Debian's emscripten finds its JavaScript modules there.
export NODE_PATH=${NODE_PATH:-/usr/share/nodejs}

emcmake cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DSCALER_WERROR=ON >/dev/null
cmake --build "$dir" --parallel "${JOBS:-6}"

# The page's script with its dependencies in one classic script, which a
# page opened from a folder may load; pinned by web/package-lock.json.
command -v npm >/dev/null || { echo "$0: npm is needed for the page's script (apt-get install npm)" >&2; exit 1; }
if ! (cd web && [ -x node_modules/.bin/esbuild ] && npm ls --silent >/dev/null 2>&1); then
  (cd web && npm ci --no-audit --no-fund --silent)
fi

# The site: the page, its script and each program's .js (which holds its
# wasm, drive C: and the fonts).
rm -rf "$site"
mkdir -p "$site"
cp web/index.html web/web.css "$dir/programs.js" "$site/"
web/node_modules/.bin/esbuild web/src/main.js --bundle --format=iife --target=es2020 --minify \
  --legal-comments=eof --log-level=warning --outfile="$site/web.js"
for program in $(cut -f1 "$dir/programs.tsv"); do
  cp "$dir/demos/$program.js" "$site/"
done
echo "site: $site ($(du -sh "$site" | cut -f1))"

# The web kit, the package scaler-demos-web (devel/web.cmake), for
# programs of one's own: scripts/example.sh builds examples/ with it.
(cd "$dir" && cpack -G DEB >/dev/null)
echo "web kit: $(ls -t "$dir"/scaler-demos-web_*.deb | head -1)"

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
