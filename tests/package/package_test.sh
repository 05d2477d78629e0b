#!/usr/bin/env bash
# Builds the Debian package, unpacks it into a temporary root, and checks the
# installed program and manual page.
set -euo pipefail
build=$1
source=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

(cd "$build" && cpack -G DEB -B "$work/pkg" >/dev/null)
deb=$(ls "$work"/pkg/*.deb)
dpkg -x "$deb" "$work/root"

bin="$work/root/usr/bin/drvlib"
[ -x "$bin" ] || { echo "no installed drvlib in $deb"; exit 1; }
man_page=$(find "$work/root/usr/share/man/man1" -name 'drvlib.1*' | head -n 1)
[ -n "$man_page" ] || { echo "no manual page in $deb"; exit 1; }

version=$("$bin" --version)
expected="drvlib $(sed -n 's/^project(drvlib VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")"
[ "$version" = "$expected" ] || { echo "version: got '$version', want '$expected'"; exit 1; }

# The installed program lists the shipped sample.
cp "$source/examples/TTTT.LBR" "$work/"
out=$(cd "$work" && printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n' | setsid "$bin" | tr -d '\r')
grep -q '^  6  drivers in the library TTTT.LBR$' <<<"$out" || {
  echo "installed drvlib did not list the sample:"; echo "$out"; exit 1; }
if command -v man >/dev/null 2>&1; then
  MANWIDTH=80 man -l "$man_page" 2>/dev/null | grep -q 'list and unpack Lotus Driver Library' || {
    echo "manual page does not render"; exit 1; }
fi
echo "package OK: $deb"
