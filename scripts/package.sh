#!/usr/bin/env bash
# Builds the .deb with CPack in BUILD_DIR (default: build), unpacks it into a
# scratch folder and runs stretch1 headless from there with the installed
# pictures: the package is whole and finds its drive C: where it lies.
#   scripts/package.sh            build, check, leave the .deb in BUILD_DIR
#   scripts/package.sh --install  also apt-get install it, run it, remove it
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/scaler-demos_*.deb | head -1)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
run() {
  local bin=$1
  "$bin" --video headless --keys "enter enter enter enter enter" --capture "$scratch/out" >/dev/null
  test "$(wc -l < "$scratch/out/frames.tsv")" -eq 4
  echo "ran $bin: $(wc -l < "$scratch/out/frames.tsv") frames"
}
run "$scratch/root/usr/bin/stretch1"
# The backends' modules lie where the programs look for them.
for module in "$dir"/lib/scaler-demos/*.so; do
  test -f "$scratch/root/usr/lib/scaler-demos/$(basename "$module")"
  echo "module: usr/lib/scaler-demos/$(basename "$module")"
done
"$scratch/root/usr/bin/pcxtool" info "$scratch/root/usr/share/scaler-demos/C/zips/gen3.pcx" >/dev/null

if [ "${1:-}" = "--install" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q "$(realpath "$deb")" >/dev/null
  run /usr/bin/stretch1
  "${sudo[@]}" apt-get remove -y -q scaler-demos >/dev/null
  ! test -e /usr/bin/stretch1
  ! test -e /usr/share/scaler-demos
  echo "installed, ran and removed cleanly"
fi
