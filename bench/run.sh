#!/bin/bash
# On-demand benchmarks of whole drvlib runs against their floor, a plain copy
# of the same bytes into the same files (bench/floor.cpp).
#
#   (a) listing: a library of 32767 entries, all three listings to files;
#       compared with the listings' bytes written in 1 MiB blocks, and in the
#       512-byte blocks the listing format demands.
#   (b) extraction: 2000 drivers of about 16 KB, driver and code-tail files
#       (and the listing) into an empty R2XX; and again over the files of an
#       earlier run. One more row, the floor with an ftruncate to 0 after
#       each open, tells that cost apart.
#   (c) every output: 32767 small drivers (16..400 bytes), driver and
#       code-tail files and the three listings, into an empty R2XX and again
#       over the files of an earlier run.
#
# The floor of a second run is given twice: as the floor opens its files
# (O_TRUNC, which on ext4 writes every replaced file out at its close) and
# writing over the old bytes without O_TRUNC.
#
# Each workload runs on each of BENCH_DIRS (default: build-bench/work and,
# when there is one, /dev/shm), and its rows name the file system it ran on:
# ext4 and tmpfs cost differently. Each case: whole-process wall time
# (hyperfine when installed, otherwise a loop over `date +%s.%N`; the median
# of REPEAT runs after one warm-up) and the system calls of one run
# (strace -f -c).
#
#   bench/run.sh                  REPEAT=10
#   REPEAT=20 BENCH_DIRS=/dev/shm/drvlib-bench bench/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build="$top/build-bench"
repeat="${REPEAT:-10}"
if [ -n "${BENCH_DIRS:-}" ]; then
  read -r -a places <<<"$BENCH_DIRS"
else
  places=("$build/work")
  [ -d /dev/shm ] && places+=("/dev/shm/drvlib-bench")
fi

for tool in cmake python3; do
  command -v "$tool" >/dev/null 2>&1 ||
    { echo "bench/run.sh: missing: $tool" >&2; exit 2; }
done
have_strace=0
command -v strace >/dev/null 2>&1 && have_strace=1 ||
  echo "bench/run.sh: strace missing (apt-get install strace): no system-call counts" >&2
have_hyperfine=0
command -v hyperfine >/dev/null 2>&1 && have_hyperfine=1

generator=""
command -v ninja >/dev/null 2>&1 && generator="-G Ninja"
# shellcheck disable=SC2086
cmake -S "$top" -B "$build" $generator -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF -DDRVLIB_BENCH=ON >/dev/null
cmake --build "$build" --target drvlib bench_floor >/dev/null
drvlib="$build/drvlib"
floor="$build/bench_floor"

mkdir -p "$build/libs"
for kind in listing extract small; do
  [ -f "$build/libs/$kind.LBR" ] ||
    python3 "$here/make_bench_lib.py" "$kind" "$build/libs/$kind.LBR"
done

# One run directory per command: the library, an empty R2XX.
fresh_dir() {  # DIR LIBRARY
  rm -rf "$1"
  mkdir -p "$1/R2XX"
  cp "$2" "$1/LIB.LBR"
}
empty_outputs() {  # DIR
  rm -rf "$1/R2XX" "$1"/OUT.*
  mkdir "$1/R2XX"
}
keep_outputs() { :; }
# hyperfine runs its commands in a shell of its own.
export -f empty_outputs keep_outputs

answers_a=$'r2xx\nLIB\nOUT\nn\nn\ny\ny'
answers_b=$'r2xx\nLIB\nOUT\ny\ny\nn\nn'
answers_c=$'r2xx\nLIB\nOUT\ny\ny\ny\ny'
listings_a="OUT.LST OUT.DTA OUT.DBG"
export answers_a answers_b answers_c


# Wall time of CMD run in DIR, PREPARE (a function) before each run, not
# timed. Prints the median in seconds.
time_runs() {  # DIR PREPARE CMD...
  local dir=$1 prepare=$2
  shift 2
  if [ "$have_hyperfine" -eq 1 ]; then
    local json
    json=$(mktemp)
    hyperfine --shell=bash --style none --warmup 1 --runs "$repeat" \
      --prepare "$prepare '$dir'; sync" --export-json "$json" \
      "cd '$dir' && $*" >/dev/null
    python3 -c 'import json,sys; print("%.4f" % json.load(open(sys.argv[1]))["results"][0]["median"])' "$json"
    rm -f "$json"
    return
  fi
  local times=() i start end
  for ((i = 0; i <= repeat; i++)); do
    "$prepare" "$dir"
    sync
    start=$(date +%s.%N)
    (cd "$dir" && eval "$*")
    end=$(date +%s.%N)
    [ "$i" -eq 0 ] || times+=("$(echo "$end - $start" | bc -l)")
  done
  printf '%s\n' "${times[@]}" | sort -g |
    awk '{ t[NR] = $1 } END { m = (NR % 2) ? t[(NR + 1) / 2] : (t[NR / 2] + t[NR / 2 + 1]) / 2; printf "%.4f\n", m }'
}

# System calls of one run: the total and the five most frequent.
count_calls() {  # DIR PREPARE CMD...
  local dir=$1 prepare=$2
  shift 2
  [ "$have_strace" -eq 1 ] || { echo "- -"; return; }
  "$prepare" "$dir"
  local log
  log=$(mktemp)
  (cd "$dir" && eval "strace -f -c -o '$log' $*")
  python3 - "$log" <<'PY'
import sys
calls = {}
for line in open(sys.argv[1]):
    f = line.split()
    # "% time  seconds  usecs/call  calls  [errors]  syscall"
    if len(f) >= 5 and f[0].replace(".", "").isdigit() and f[-1] != "total":
        calls[f[-1]] = int(f[3])
top = sorted(calls.items(), key=lambda kv: -kv[1])[:5]
print(sum(calls.values()), ",".join("%s=%d" % kv for kv in top))
PY
  rm -f "$log"
}

results=()
measure() {  # LABEL DIR PREPARE CMD...
  local label=$1 dir=$2 prepare=$3
  shift 3
  local wall calls
  wall=$(time_runs "$dir" "$prepare" "$@")
  calls=$(count_calls "$dir" "$prepare" "$@")
  results+=("$label|$wall|$calls")
  printf '  %-34s %8.4f s  %s\n' "$label" "$wall" "$calls" >&2
}

same_outputs() {  # DIR_A DIR_B FILE...
  local a=$1 b=$2
  shift 2
  for f in "$@"; do
    cmp -s "$a/$f" "$b/$f" || { echo "bench/run.sh: $f differs between $a and $b" >&2; exit 1; }
  done
}

same_files() {  # DIR_A DIR_B: the R2XX files of both
  diff -r -q "$1/R2XX" "$2/R2XX" >&2 ||
    { echo "bench/run.sh: R2XX differs between $1 and $2" >&2; exit 1; }
}

# Every workload in WORK; its rows are labelled with FS.
run_place() {  # WORK FS
  local work=$1 fs=$2
  mkdir -p "$work"
  # The reference outputs: one drvlib run per case; the floor copies them.
  fresh_dir "$work/ref-a" "$build/libs/listing.LBR"
  (cd "$work/ref-a" && "$drvlib" <<<"$answers_a" >/dev/null)
  fresh_dir "$work/ref-b" "$build/libs/extract.LBR"
  (cd "$work/ref-b" && "$drvlib" <<<"$answers_b" >/dev/null)
  fresh_dir "$work/ref-c" "$build/libs/small.LBR"
  (cd "$work/ref-c" && "$drvlib" <<<"$answers_c" >/dev/null)

  echo "== $fs (a) listing 32767 entries, three listings ($repeat runs each)" >&2
  fresh_dir "$work/a-drvlib" "$build/libs/listing.LBR"
  fresh_dir "$work/a-floor" "$build/libs/listing.LBR"
  fresh_dir "$work/a-floor512" "$build/libs/listing.LBR"
  local run_a="\"$drvlib\" <<<\"\$answers_a\" >/dev/null"
  measure "$fs a drvlib" "$work/a-drvlib" empty_outputs "$run_a"
  measure "$fs a floor (1 MiB writes)" "$work/a-floor" empty_outputs \
    "\"$floor\" 1048576 LIB.LBR \"$work/ref-a\" . $listings_a"
  measure "$fs a floor (512-byte writes)" "$work/a-floor512" empty_outputs \
    "\"$floor\" 512 LIB.LBR \"$work/ref-a\" . $listings_a"
  # shellcheck disable=SC2086
  same_outputs "$work/ref-a" "$work/a-floor" $listings_a
  # shellcheck disable=SC2086
  same_outputs "$work/ref-a" "$work/a-drvlib" $listings_a

  local kind answers listings
  for kind in b c; do
    if [ "$kind" = b ]; then
      echo "== $fs (b) extracting 2000 drivers of about 16 KB ($repeat runs each)" >&2
      fresh_dir "$work/b-drvlib" "$build/libs/extract.LBR"
      fresh_dir "$work/b-floor" "$build/libs/extract.LBR"
      answers='$answers_b'
      listings="OUT.LST"
    else
      echo "== $fs (c) 32767 small drivers, every output ($repeat runs each)" >&2
      fresh_dir "$work/c-drvlib" "$build/libs/small.LBR"
      fresh_dir "$work/c-floor" "$build/libs/small.LBR"
      answers='$answers_c'
      listings=$listings_a
    fi
    local run="\"$drvlib\" <<<\"$answers\" >/dev/null"
    local floor_x="\"$floor\" --extract 1048576 LIB.LBR \"$work/ref-$kind\" . $listings"
    local floor_over="\"$floor\" --extract --overwrite 1048576 LIB.LBR \"$work/ref-$kind\" . $listings"
    measure "$fs $kind drvlib, empty R2XX" "$work/$kind-drvlib" empty_outputs "$run"
    measure "$fs $kind floor, empty R2XX" "$work/$kind-floor" empty_outputs "$floor_x"
    if [ "$kind" = b ]; then
      # Not a floor: the floor plus an ftruncate to 0 after each open.
      measure "$fs b floor + ftruncate, empty R2XX" "$work/b-floor" empty_outputs \
        "\"$floor\" --extract --ftruncate 1048576 LIB.LBR \"$work/ref-b\" . OUT.LST"
    fi
    # shellcheck disable=SC2086
    same_outputs "$work/ref-$kind" "$work/$kind-floor" $listings
    same_files "$work/ref-$kind" "$work/$kind-floor"
    same_files "$work/ref-$kind" "$work/$kind-drvlib"
    measure "$fs $kind drvlib, over an earlier run" "$work/$kind-drvlib" keep_outputs "$run"
    measure "$fs $kind floor, over an earlier run" "$work/$kind-floor" keep_outputs "$floor_x"
    measure "$fs $kind floor writing over, earlier run" "$work/$kind-floor" keep_outputs "$floor_over"
    same_files "$work/ref-$kind" "$work/$kind-drvlib"
  done
}

filesystems=()
for place in "${places[@]}"; do
  mkdir -p "$place"
  fs=$(df -T "$place" | awk 'NR == 2 { print $2 }')
  filesystems+=("$fs")
  run_place "$place" "$fs"
done

echo
echo "case                                      wall (s)   syscalls  most frequent"
for r in "${results[@]}"; do
  IFS='|' read -r label wall calls <<<"$r"
  printf '%-41s %8s   %s\n' "$label" "$wall" "$calls"
done
ratio() { echo "scale=2; $1 / $2" | bc -l; }
wall_of() { for r in "${results[@]}"; do IFS='|' read -r l w _ <<<"$r"; [ "$l" = "$1" ] && echo "$w"; done; }
echo
echo "ratios (drvlib / floor, wall time):"
for fs in "${filesystems[@]}"; do
  echo " on $fs:"
  echo "  (a) listing vs 1 MiB writes (goal 1.5):       $(ratio "$(wall_of "$fs a drvlib")" "$(wall_of "$fs a floor (1 MiB writes)")")"
  echo "  (a) listing vs 512-byte writes:               $(ratio "$(wall_of "$fs a drvlib")" "$(wall_of "$fs a floor (512-byte writes)")")"
  echo "  (b) 16 KB drivers, empty R2XX (goal 1.1):     $(ratio "$(wall_of "$fs b drvlib, empty R2XX")" "$(wall_of "$fs b floor, empty R2XX")")"
  echo "  (c) every output, empty R2XX (goal 1.2/1.4):  $(ratio "$(wall_of "$fs c drvlib, empty R2XX")" "$(wall_of "$fs c floor, empty R2XX")")"
  for kind in b c; do
    echo "  ($kind) over earlier files (goal 1.3):         $(ratio "$(wall_of "$fs $kind drvlib, over an earlier run")" "$(wall_of "$fs $kind floor, over an earlier run")")"
    echo "  ($kind) over earlier files, floor writing over: $(ratio "$(wall_of "$fs $kind drvlib, over an earlier run")" "$(wall_of "$fs $kind floor writing over, earlier run")")"
    echo "  ($kind) over earlier files / own fresh run:    $(ratio "$(wall_of "$fs $kind drvlib, over an earlier run")" "$(wall_of "$fs $kind drvlib, empty R2XX")")"
  done
done
