#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need, if any is
# missing. Runs apt-get as root, through sudo for other users.
#   scripts/install-deps.sh                the native build's and tests' packages
#   scripts/install-deps.sh --only PKG...  just those (the web build's, say)
#   scripts/install-deps.sh --help         this text
set -euo pipefail
if [ "${1:-}" = -h ] || [ "${1:-}" = --help ]; then
  sed -n '2,6s/^# \{0,1\}//p' "$0"
  exit 0
fi

packages=(
  cmake ninja-build ccache g++ pkg-config clang-14 libclang-rt-14-dev clang-format clang-tidy dpkg-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  libpng-dev libjpeg-dev libgif-dev libwebp-dev libdeflate-dev libimagequant-dev zlib1g-dev libsdl2-dev
  libx11-dev
  console-setup-linux
  xvfb xdotool x11-apps imagemagick netpbm
  libchafa-dev libxxhash-dev xterm
  libavformat-dev libavcodec-dev libavutil-dev ffmpeg
  groff-base desktop-file-utils
)
if [ "${1:-}" = "--only" ]; then
  shift
  packages=("$@")
fi

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo=()
[ "$(id -u)" -eq 0 ] || sudo=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -q
"${sudo[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
