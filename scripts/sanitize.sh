#!/bin/sh
# Builds drvlib and its tests with AddressSanitizer and UndefinedBehavior-
# Sanitizer into build-asan and runs the whole ctest suite there. Any report
# from either sanitizer fails the run (-fno-sanitize-recover=all, and
# halt_on_error for the reports that do not stop by themselves).
#
#   scripts/sanitize.sh            gcc (the default compiler)
#   CXX=clang++ scripts/sanitize.sh
#   JOBS=8 scripts/sanitize.sh     parallel build and test jobs
#   BUILD_TYPE=Debug scripts/sanitize.sh    another build type (RelWithDebInfo)
#   WERROR=ON scripts/sanitize.sh  warnings as errors
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-asan"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v ctest >/dev/null 2>&1 || missing="$missing ctest"
if [ -n "$missing" ]; then
  echo "scripts/sanitize.sh: missing:$missing" >&2
  exit 2
fi

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
compiler=""
[ -n "${CXX:-}" ] && compiler="-DCMAKE_CXX_COMPILER=$CXX"
# A build folder keeps the compiler it was configured with: start afresh
# when another one is asked for.
if [ -n "${CXX:-}" ] && [ -f "$build/CMakeCache.txt" ] &&
   ! grep -q "^CMAKE_CXX_COMPILER:[A-Z]*=$(command -v "$CXX")\$" "$build/CMakeCache.txt"; then
  rm -rf "$build"
fi

start=$(date +%s)
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" $generator $compiler \
  -DCMAKE_BUILD_TYPE="${BUILD_TYPE:-RelWithDebInfo}" \
  -DDRVLIB_WARNINGS_AS_ERRORS="${WERROR:-OFF}" -DDRVLIB_SANITIZE=address,undefined \
  -DBUILD_TESTING=ON >/dev/null
cmake --build "$build" --parallel "$jobs"

# detect_leaks: the end of a run closes every file and frees every buffer.
# The test binary runs the program as a child; it inherits these too.
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1:strict_string_checks=1:detect_stack_use_after_return=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
ctest --test-dir "$build" --output-on-failure --parallel "$jobs"
echo "scripts/sanitize.sh: passed in $(( $(date +%s) - start )) s"
