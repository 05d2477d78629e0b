#!/bin/sh
# Builds the Debian package as a packager does: a Release build of the
# program alone with the distribution's build flags (fortify, stack
# protector, PIE, relro and bindnow), the package made by cpack (stripped
# binary, Depends computed by dpkg-shlibdeps), then lintian, which must
# report no error. Prints the path of the package.
#
#   scripts/package.sh [BUILD_DIR]     default build-package
#   PACKAGE_CXX=g++-13 scripts/package.sh   another compiler than c++
#
# Needs cmake, a C++20 compiler, dpkg-dev and file; lintian when installed.
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build=${1:-$top/build-package}

missing=""
for tool in cmake cpack dpkg-buildflags dpkg-shlibdeps file; do
  command -v "$tool" >/dev/null 2>&1 || missing="$missing $tool"
done
if [ -n "$missing" ]; then
  echo "scripts/package.sh: missing:$missing (apt-get install cmake dpkg-dev file)" >&2
  exit 2
fi

# One run at a time in a build folder (the test runs of several build
# folders share one).
mkdir -p "$build"
if command -v flock >/dev/null 2>&1; then
  exec 9>"$build/.package.lock"
  flock 9
fi

# dpkg-buildflags leaves _FORTIFY_SOURCE in CPPFLAGS, which CMake does not
# read: it goes in front of the compiler flags.
export DEB_BUILD_MAINT_OPTIONS="${DEB_BUILD_MAINT_OPTIONS:-hardening=+all}"
# From the source tree: the flags map the current directory's path away
# (-ffile-prefix-map), and the same flags from wherever the script is called
# keep the build folder from being built again.
cxxflags=$(cd "$top" && echo "$(dpkg-buildflags --get CPPFLAGS) $(dpkg-buildflags --get CXXFLAGS)")
ldflags=$(cd "$top" && dpkg-buildflags --get LDFLAGS)

# The distribution's compiler, whatever CXX says: the flags are made for it.
generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" $generator -DCMAKE_BUILD_TYPE=Release \
  -DCMAKE_CXX_COMPILER="${PACKAGE_CXX:-c++}" \
  -DBUILD_TESTING=OFF -DCMAKE_CXX_FLAGS="$cxxflags" \
  -DCMAKE_EXE_LINKER_FLAGS="$ldflags" >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
cmake --build "$build" >"$build.log" 2>&1 || { cat "$build.log" >&2; exit 1; }
rm -f "$build/deb"/*.deb
(cd "$build" && cpack -G DEB -B "$build/deb") >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
rm -f "$build.log"
deb=$(ls "$build"/deb/*.deb)

if command -v lintian >/dev/null 2>&1; then
  # The tags go to standard error (lintian's own note about running as root
  # is dropped); an error fails the script.
  status=0
  lintian --fail-on error --display-info "$deb" >"$build/lintian.txt" 2>/dev/null ||
    status=$?
  cat "$build/lintian.txt" >&2
  [ "$status" -eq 0 ] ||
    { echo "scripts/package.sh: lintian reports errors on $deb" >&2; exit 1; }
else
  echo "scripts/package.sh: lintian not installed; the package is not checked" >&2
fi
echo "$deb"
