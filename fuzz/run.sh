#!/bin/sh
# Builds the libFuzzer target with clang into build-fuzz, replays the saved
# regressions, then fuzzes from the seed corpus.
#
#   fuzz/run.sh                 a short run: 20000 inputs (CI-sized, seconds)
#   fuzz/run.sh --long          ten minutes (FUZZ_SECONDS=... to change)
#   fuzz/run.sh [--long] -- ARGS   extra libFuzzer options, e.g. -fork=8
#
# Inputs that crash or break a checked property are copied to
# fuzz/regressions/, which every later run replays first.
set -eu

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build="$top/build-fuzz"
seeds="$here/corpus"
regressions="$here/regressions"
work_corpus="$build/corpus"
artifacts="$build/artifacts"

mode=short
while [ $# -gt 0 ]; do
  case "$1" in
    --long) mode=long; shift ;;
    --) shift; break ;;
    -h|--help) sed -n '2,11p' "$0"; exit 0 ;;
    *) break ;;
  esac
done

# What the build needs, said plainly when it is missing.
missing=""
command -v cmake >/dev/null 2>&1 || missing="$missing cmake"
command -v clang++ >/dev/null 2>&1 || missing="$missing clang (apt-get install clang)"
if [ -n "$missing" ]; then
  echo "fuzz/run.sh: missing:$missing" >&2
  exit 2
fi
probe_dir=$(mktemp -d)
trap 'rm -rf "$probe_dir"' EXIT
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' \
  >"$probe_dir/probe.cpp"
if ! clang++ -fsanitize=fuzzer,address,undefined "$probe_dir/probe.cpp" \
     -o "$probe_dir/probe" >"$probe_dir/log" 2>&1; then
  major=$(clang++ -dumpversion | cut -d. -f1)
  echo "fuzz/run.sh: clang++ cannot link a libFuzzer program; the fuzzer and" >&2
  echo "sanitizer runtimes are missing (Debian: apt-get install libclang-rt-$major-dev):" >&2
  sed 's/^/  /' "$probe_dir/log" >&2
  exit 2
fi

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
if [ ! -f "$build/CMakeCache.txt" ]; then
  # shellcheck disable=SC2086
  cmake -S "$top" -B "$build" $generator -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDRVLIB_FUZZ=ON \
    -DBUILD_TESTING=OFF >"$build.configure.log" 2>&1 ||
    { cat "$build.configure.log" >&2; exit 1; }
  rm -f "$build.configure.log"
fi
cmake --build "$build" --target library_fuzz
fuzzer="$build/library_fuzz"

# The runs create and remove files all the time: a memory file system, when
# there is one, keeps that cheap.
if [ -z "${TMPDIR:-}" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then
  export TMPDIR=/dev/shm
fi
export ASAN_OPTIONS="${ASAN_OPTIONS:-abort_on_error=1:detect_leaks=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# The saved regressions first: each must pass.
if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions" 2>/dev/null)" ]; then
  # shellcheck disable=SC2012
  echo "== replaying $(ls "$regressions" | wc -l) regression input(s)"
  "$fuzzer" -runs=1 "$regressions"/* >"$build/regressions.log" 2>&1 ||
    { cat "$build/regressions.log" >&2
      echo "fuzz/run.sh: a saved regression fails again" >&2; exit 1; }
fi

mkdir -p "$work_corpus" "$artifacts"
if [ "$mode" = long ]; then
  limit="-max_total_time=${FUZZ_SECONDS:-600}"
else
  limit="-runs=${FUZZ_RUNS:-20000}"
fi

echo "== fuzzing ($mode: $limit)"
status=0
# The first corpus folder takes the new inputs; the seeds stay as they are.
"$fuzzer" "$limit" -max_len=4096 -timeout=10 -rss_limit_mb=2048 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$@" \
  "$work_corpus" "$seeds" || status=$?

found=0
for artifact in "$artifacts"/crash-* "$artifacts"/leak-* "$artifacts"/timeout-* \
                "$artifacts"/oom-*; do
  [ -f "$artifact" ] || continue
  mkdir -p "$regressions"
  cp "$artifact" "$regressions/"
  echo "fuzz/run.sh: saved $(basename "$artifact") to fuzz/regressions/" >&2
  rm -f "$artifact"
  found=1
done
if [ "$status" -ne 0 ] || [ "$found" -ne 0 ]; then
  echo "fuzz/run.sh: the fuzzer found a failing input (status $status)" >&2
  exit 1
fi
echo "== no failing input"
