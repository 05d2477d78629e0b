#!/usr/bin/env bash
# Configures the Windows cross build with Makefiles in a fresh directory and
# builds its text files (README, licence, the formatted manual) with many
# jobs: every rule must make the directory it writes into, whatever order
# make picks. Skipped (77) where MinGW-w64 or groff is missing.
set -euo pipefail
source=$1
command -v x86_64-w64-mingw32-g++-posix >/dev/null 2>&1 || exit 77
command -v groff >/dev/null 2>&1 || exit 77
command -v make >/dev/null 2>&1 || exit 77
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source" -B "$work/b" -G "Unix Makefiles" -DBUILD_TESTING=OFF \
  -DCMAKE_TOOLCHAIN_FILE="$source/cmake/mingw-w64-x86_64.cmake" >/dev/null
cmake --build "$work/b" -j8 --target drvlib_windows_text
for file in README.txt LICENSE.txt drvlib.txt; do
  [ -s "$work/b/win-text/$file" ] || {
    echo "win-text/$file was not made" >&2
    exit 1
  }
done
