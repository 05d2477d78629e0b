#!/bin/sh
# Runs clang-tidy with the checks of .clang-tidy over the sources this host
# builds: the program's (src/, tools/) and its tests' (the *_test.cpp files,
# tests/); any finding fails the run.
# The compile commands come from the build folder build-tidy (configured
# here; nothing is compiled).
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

# Configured every time, so that new source files are among the commands.
cmake -S "$top" -B "$build" -DBUILD_TESTING=ON \
  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >"$build.log" 2>&1 ||
  { cat "$build.log" >&2; exit 1; }
rm -f "$build.log"

cd "$top"
if [ $# -eq 0 ]; then
  # The sources this host builds (the compile commands name them; another
  # platform's files are not among them).
  # shellcheck disable=SC2046
  set -- $(sed -n 's/^ *"file": "\(.*\)",*$/\1/p' "$build/compile_commands.json" |
    grep -E "^$top/(src|tools|tests)/" | sort -u)
fi
# One clang-tidy per file, $jobs at a time; each prints its findings.
# A warning option of another compiler in the commands is no finding.
# The tests are held to the names and the fault checks, not to the speed
# checks, and may do on purpose what a program must not: use a moved-from
# owner, copy bytes without their terminator, split a literal over lines.
testChecks="-performance-*,-bugprone-use-after-move,-bugprone-not-null-terminated-result,-bugprone-suspicious-missing-comma"
status=0
printf '%s\n' "$@" | grep -Ev '(_test\.cpp|/tests/.*)$' |
  xargs -r -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
    --extra-arg=-Wno-unknown-warning-option 2>/dev/null ||
  status=$?
printf '%s\n' "$@" | grep -E '(_test\.cpp|/tests/.*)$' |
  xargs -r -P "$jobs" -n 1 "$tidy" -p "$build" --quiet \
    --checks="$testChecks" --extra-arg=-Wno-unknown-warning-option \
    2>/dev/null ||
  status=$?
if [ "$status" -ne 0 ]; then
  echo "scripts/tidy.sh: clang-tidy reports findings" >&2
  exit 1
fi
echo "scripts/tidy.sh: clean ($# files)"
