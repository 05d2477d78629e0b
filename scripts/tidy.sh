#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the program's sources
# (src/ without the *_test.cpp files, tools/); any finding fails the run.
# The compile commands come from a configured build folder (configured here
# when missing; nothing is compiled).
#
#   scripts/tidy.sh                  build-tidy, all program sources
#   scripts/tidy.sh FILE...          only these files
#   JOBS=8 scripts/tidy.sh           parallel clang-tidy runs
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build="$top/build-tidy"
jobs="${JOBS:-$(nproc 2>/dev/null || echo 2)}"

tidy=""
for candidate in clang-tidy clang-tidy-14 clang-tidy-15 clang-tidy-16; do
  command -v "$candidate" >/dev/null 2>&1 && { tidy=$candidate; break; }
done
if [ -z "$tidy" ] || ! command -v cmake >/dev/null 2>&1; then
  echo "scripts/tidy.sh: needs cmake and clang-tidy (apt-get install clang-tidy)" >&2
  exit 2
fi

if [ ! -f "$build/compile_commands.json" ]; then
  cmake -S "$top" -B "$build" -DBUILD_TESTING=OFF \
    -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build.log" 2>&1 ||
    { cat "$build.log" >&2; exit 1; }
  rm -f "$build.log"
fi

cd "$top"
if [ $# -eq 0 ]; then
  set -- $(find src tools -name '*.cpp' ! -name '*_test.cpp' | sort)
fi
# One clang-tidy per file, $jobs at a time; each prints its findings.
# A warning option of another compiler in the commands is no finding.
status=0
printf '%s\n' "$@" |
  xargs -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option 2>/dev/null ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "scripts/tidy.sh: clang-tidy reports findings" >&2
  exit 1
fi
echo "scripts/tidy.sh: clean ($# files)"
