#!/usr/bin/env bash
# Builds the Debian package with scripts/package.sh (Release, distribution
# flags, lintian without error), checks its contents against Debian policy,
# installs it with dpkg into a root of its own, runs the installed program,
# and removes the package again. Also checks that cmake --install puts the
# same files in place. Exits 77 (skipped) on a host without dpkg.
set -euo pipefail
source=$2  # $1, the build folder under test, is not needed
for tool in dpkg dpkg-deb dpkg-buildflags dpkg-shlibdeps file readelf; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "no $tool on this host: the package test is skipped"; exit 77; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }

version=$(sed -n 's/^project(drvlib VERSION \([0-9.]*\).*/\1/p' "$source/CMakeLists.txt")
# The package's own build folder is the one scripts/package.sh makes by
# default: shared by the test runs of every build folder, so that only the
# first one compiles.
package_build=${DRVLIB_PACKAGE_BUILD:-$source/build-package}
deb=$("$source/scripts/package.sh" "$package_build")
[ "$(basename "$deb")" = "drvlib_${version}_amd64.deb" ] ||
  [ "$(basename "$deb")" = "drvlib_${version}_$(dpkg --print-architecture).deb" ] ||
  fail "unexpected package name $deb"

# The control fields: Depends computed for the binary (the C runtime, and
# the C++ runtime exactly when the program loads it rather than carrying it
# linked in, with versions), the version of the project.
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[[ $(field Depends) == *"libc6 (>= "* ]] || fail "Depends lacks libc6: $(field Depends)"
dpkg-deb -x "$deb" "$work/unpacked"
if readelf -d "$work/unpacked/usr/bin/drvlib" | grep -q 'NEEDED.*libstdc++'; then
  [[ $(field Depends) == *"libstdc++6 (>= "* ]] || fail "Depends lacks libstdc++6: $(field Depends)"
else
  [[ $(field Depends) != *"libstdc++6"* ]] || fail "Depends names libstdc++6: $(field Depends)"
fi

# The files, as Debian policy wants them.
dpkg-deb -c "$deb" | awk '{ print $1, $2, $6 }' >"$work/contents"
while read -r mode path; do
  grep -qxF -- "$mode root/root ./$path" "$work/contents" ||
    fail "no $path ($mode root/root) in the package: $(cat "$work/contents")"
done <<'FILES'
-rwxr-xr-x usr/bin/drvlib
-rw-r--r-- usr/share/man/man1/drvlib.1.gz
-rw-r--r-- usr/share/doc/drvlib/copyright
-rw-r--r-- usr/share/doc/drvlib/changelog.gz
-rw-r--r-- usr/share/bash-completion/completions/drvlib
FILES

# Install into a root of its own: an empty dpkg database there, the
# dependencies taken as present (they are, on the host).
root="$work/root"
mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
touch "$root/var/lib/dpkg/status"
dpkg_root() {
  PATH="$PATH:/usr/sbin:/sbin" dpkg --root="$root" --force-not-root \
    --force-depends --force-script-chrootless --log=/dev/null "$@"
}
dpkg_root -i "$deb" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i failed"; }
grep -qx 'Status: install ok installed' <<<"$(dpkg_root -s drvlib)" || fail "not installed"

bin="$root/usr/bin/drvlib"
# Stripped (no symbol table, no debug information, no compiler notes), and
# built with the distribution's hardening: relro, bindnow, PIE, fortify.
# (Whole outputs are read into files: grep -q in a pipe would end readelf
# early.)
readelf -W -S -d -l -h --dyn-syms "$bin" >"$work/elf"
grep -qE '\.(symtab|debug_info|comment)( |$)' "$work/elf" &&
  fail "the installed binary is not stripped"
grep -q 'BIND_NOW' "$work/elf" || fail "the binary is not linked with -z now"
grep -q 'GNU_RELRO' "$work/elf" || fail "the binary has no relro segment"
grep -q 'DYN (' "$work/elf" || fail "the binary is not position-independent"
grep -q '__[a-z]*_chk@' "$work/elf" || fail "the binary calls no fortified function"

# --version: the version, the licence and the warranty lines.
"$bin" --version >"$work/version"
[ "$(head -n 1 "$work/version")" = "drvlib $version" ] ||
  fail "--version first line: $(head -n 1 "$work/version")"
grep -q '^License MIT: ' "$work/version" || fail "--version names no licence"
grep -q '^There is NO WARRANTY' "$work/version" || fail "--version has no warranty line"

# The installed program lists the shipped sample.
cp "$source/examples/TTTT.LBR" "$work/"
out=$(cd "$work" && printf '\r\n\r\n\r\n\r\n\r\n\r\n\r\n' | setsid "$bin" | tr -d '\r')
grep -q '^  6  drivers in the library TTTT.LBR$' <<<"$out" ||
  fail "installed drvlib did not list the sample: $out"

# The documents: a manual page that renders, a machine-readable copyright
# file holding the licence, the changelog of this version.
doc="$root/usr/share/doc/drvlib"
head -n 1 "$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
grep -q '^License: Expat$' "$doc/copyright" || fail "copyright names no licence"
diff <(sed -n '/^Permission/,$p' "$source/LICENSE" | tr -s ' \n' ' ') \
     <(sed -n '/^ Permission/,$p' "$doc/copyright" | sed 's/^ \.\{0,1\}//' | tr -s ' \n' ' ') \
     >/dev/null || fail "the licence text in copyright differs from LICENSE"
[[ $(zcat "$doc/changelog.gz") == "drvlib ($version) "* ]] ||
  fail "changelog.gz does not start with version $version"
if command -v man >/dev/null 2>&1; then
  page=$(MANWIDTH=80 man -l "$root/usr/share/man/man1/drvlib.1.gz" 2>/dev/null)
  grep -q 'list and unpack Lotus Driver Library' <<<"$page" || fail "manual page does not render"
fi

# Removing it leaves none of its files.
dpkg_root -P drvlib >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -P failed"; }
left=$(find "$root/usr" -type f 2>/dev/null || true)
[ -z "$left" ] || fail "files left after removal: $left"

# cmake --install puts the same files under a prefix of its own.
cmake --install "$package_build" --prefix "$work/prefix" >/dev/null
for path in bin/drvlib share/man/man1/drvlib.1.gz share/doc/drvlib/copyright \
            share/doc/drvlib/changelog.gz share/bash-completion/completions/drvlib; do
  [ -f "$work/prefix/$path" ] || fail "cmake --install did not install $path"
done
echo "package OK: $deb"
