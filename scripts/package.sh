#!/usr/bin/env bash
# Builds the .debs with CPack in BUILD_DIR (default: build), unpacks them into
# a scratch folder and runs stretch1 headless from there with the installed
# pictures: the package is whole and finds its drive C: where it lies, and
# no file of either holds a path of the machine that built it.
#   scripts/package.sh            build, check, leave the .deb in BUILD_DIR
#   scripts/package.sh --install  also apt-get install it, run it, remove it
#   scripts/package.sh --help     this text
set -euo pipefail
cd "$(dirname "$0")/.."
case "${1:-}" in
  "" | --install) ;;
  -h | --help) sed -n '2,8s/^# \{0,1\}//p' "$0"; exit 0 ;;
  *) echo "usage: $0 [--install | --help]" >&2; exit 64 ;;
esac
dir=${BUILD_DIR:-build}
scripts/install-deps.sh
scripts/build.sh
(cd "$dir" && cpack -G DEB >/dev/null)
deb=$(ls -t "$dir"/scaler-demos_*.deb | head -1)
dev_deb=$(ls -t "$dir"/scaler-demos-dev_*.deb | head -1)
echo "package: $deb"
dpkg-deb --field "$deb" Package Version Depends

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg -x "$deb" "$scratch/root"
dpkg -x "$dev_deb" "$scratch/dev"

# Nothing shipped names the machine that built it: no file of either
# package (compressed ones read through) holds the clone's path or the
# build folder's.
built_paths=("$(pwd -P)" "$(cd "$dir" && pwd -P)")
[ "$(pwd)" = "$(pwd -P)" ] || built_paths+=("$(pwd)")
holding=()
while IFS= read -r -d '' file; do
  for path in "${built_paths[@]}"; do
    if case "$file" in *.gz) zcat -f -- "$file" ;; *) cat -- "$file" ;; esac |
      grep -qaF -- "$path"; then
      holding+=("${file#"$scratch"/}: $path")
      break
    fi
  done
done < <(find "$scratch/root" "$scratch/dev" -type f -print0)
if [ ${#holding[@]} -gt 0 ]; then
  printf '%s: the packages hold a path of the build:\n' "$0" >&2
  printf '  %s\n' "${holding[@]}" >&2
  exit 1
fi
echo "no file of the packages holds ${built_paths[*]}"
run() {
  local bin=$1
  XDG_DATA_HOME="$scratch/no-user-data" "$bin" --video headless \
    --keys "enter enter enter enter enter" --capture "$scratch/out" >/dev/null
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
# Every program of the build's list, and the manual pages.
pages=(man1/pcxtool.1)
while IFS=$'\t' read -r program _; do
  test -x "$scratch/root/usr/bin/$program"
  pages+=("man6/$program.6")
done < "$dir/programs.tsv"
for page in "${pages[@]}"; do
  test -s "$scratch/root/usr/share/man/$page.gz"
  echo "manual: usr/share/man/$page.gz"
done
test -s "$scratch/dev/usr/share/man/man1/scaler-frames.1.gz"
echo "manual: usr/share/man/man1/scaler-frames.1.gz (scaler-demos-dev)"
# A menu entry per program, valid as the desktops read them, and the README
# written for the installed system.
while IFS=$'\t' read -r program _; do
  entry="$scratch/root/usr/share/applications/scaler-demos-$program.desktop"
  desktop-file-validate "$entry"
  grep -qx "Exec=$program --video window" "$entry"
  echo "menu entry: usr/share/applications/scaler-demos-$program.desktop"
done < "$dir/programs.tsv"
! grep -E "build/|scripts/" "$scratch/root/usr/share/doc/scaler-demos/README.md"

# A user's own picture, without root: pcxtool install writes the user's
# drive, and the program then shows it (the same frames as with that drive
# given), the shipped pictures untouched.
own_picture() {
  local bin=$1 home="$scratch/home" user=()
  rm -rf "$home" && mkdir -p "$home"
  if [ "$(id -u)" -eq 0 ]; then
    chmod 755 "$scratch"
    chown 65534:65534 "$home"
    user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  fi
  /usr/bin/convert -size 320x200 gradient:orange-navy "$home/photo.jpg"
  chmod 644 "$home/photo.jpg"
  local as_user=("${user[@]}" env -u XDG_DATA_HOME HOME="$home")
  "${as_user[@]}" "$bin/pcxtool" install "$home/photo.jpg" stretch1 >/dev/null
  local drive="$home/.local/share/scaler-demos/C"
  test -f "$drive/zips/gen3.pcx"
  "${as_user[@]}" "$bin/stretch1" --video headless --keys "enter enter enter enter enter" \
    --capture "$home/own" >/dev/null
  "${as_user[@]}" "$bin/stretch1" --video headless --keys "enter enter enter enter enter" \
    --capture "$home/given" --drive "C=$drive" >/dev/null
  cmp -s "$home/own/00002.png" "$home/given/00002.png"
  ! cmp -s "$home/own/00002.png" "$scratch/out/00002.png"
  echo "pcxtool install photo.jpg stretch1 && stretch1 (as $("${user[@]}" id -un)): shows the photo"
}
own_picture "$scratch/root/usr/bin"

if [ "${1:-}" = "--install" ]; then
  sudo=()
  [ "$(id -u)" -eq 0 ] || sudo=(sudo)
  "${sudo[@]}" apt-get install -y -q "$(realpath "$deb")" >/dev/null
  run /usr/bin/stretch1
  own_picture /usr/bin
  "${sudo[@]}" apt-get remove -y -q scaler-demos >/dev/null
  ! test -e /usr/bin/stretch1
  ! test -e /usr/share/scaler-demos
  echo "installed, ran and removed cleanly"
fi
