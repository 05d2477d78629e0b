#!/bin/bash
# The WebAssembly build against the Linux build, on the 32767-entry library
# of small drivers (make_bench_lib.py small), as ratios of whole-process
# wall times (the median of REPEAT runs, the two builds in turn):
#   (a) drvlib -j LIB            the npm package's command / Linux
#   (b) drvlib -q -x -c -d DIR   the same, into an empty directory
#   (c) the page's time to show the library's table (bench/page_time.mjs:
#       the worker's -t and -j runs and the table's first page) / the Linux
#       build's -t and -j runs
#   (d) start-up: drvlib -j of the sample (examples/TTTT.LBR), the npm
#       package's command / node -e 0, as the median of STARTUP_PAIRS pairs
#       with the smallest and largest ratio
#
#   bench/web.sh                 REPEAT=5, STARTUP_PAIRS=25; needs
#                                web/build.sh's tools and chromium
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
repeat=${REPEAT:-5}
work="$top/build-bench/web"
mkdir -p "$work"
cmake -S "$top" -B "$top/build-bench" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DBUILD_TESTING=OFF >/dev/null
cmake --build "$top/build-bench" --target drvlib >/dev/null
"$top/web/build.sh" "$top/build-bench/wasm" >/dev/null
linux="$top/build-bench/drvlib"
prefix="$work/prefix"
rm -rf "$prefix"
npm install -g --silent --no-audit --no-fund --prefix "$prefix" \
  "$top"/build-bench/wasm/drvlib-*.tgz
node_drvlib="$prefix/bin/drvlib"
[ -f "$work/LIB.LBR" ] || python3 "$here/make_bench_lib.py" small "$work/LIB.LBR"
cd "$work"

seconds() {  # COMMAND...: wall seconds of one run
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  awk -v a="$start" -v b="$end" 'BEGIN { print b - a }' 
}
median() { sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
spread() {  # the median, then the smallest and largest, of the numbers read
  sort -g | awk '{a[NR]=$1} END {printf "%.2f (%.2f..%.2f)", a[int((NR+1)/2)], a[1], a[NR]}'
}
extract() { rm -rf out && "$1" -q -x -c -d out LIB.LBR; }
table_runs() { "$1" -t LIB.LBR && "$1" -j LIB.LBR; }
ratio() {  # NAME NODE-COMMAND... -- LINUX-COMMAND...
  local name=$1
  shift
  local a=() b=()
  while [ "$1" != "--" ]; do a+=("$1"); shift; done
  shift
  b=("$@")
  "${a[@]}" >/dev/null 2>&1 || true
  "${b[@]}" >/dev/null 2>&1 || true
  local ratios=()
  for _ in $(seq "$repeat"); do
    local ta tb
    ta=$(seconds "${a[@]}")
    tb=$(seconds "${b[@]}")
    ratios+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
  done
  printf '%-40s %.2f\n' "$name" "$(printf '%s\n' "${ratios[@]}" | median)"
}

ratio "-j, Node / Linux" "$node_drvlib" -j LIB.LBR -- "$linux" -j LIB.LBR
ratio "-x -c, Node / Linux" extract "$node_drvlib" -- extract "$linux"
linux_table=$( (for _ in $(seq "$repeat"); do seconds table_runs "$linux"; done) | median)
page_ms=$(node "$here/page_time.mjs" "$top/build-bench/wasm/site" LIB.LBR "$repeat" | median)
printf '%-40s %.2f\n' "page's table / Linux's -t and -j" \
  "$(awk -v a="$page_ms" -v b="$linux_table" 'BEGIN { print a / 1000 / b }')"
sample="$top/examples/TTTT.LBR"
"$node_drvlib" -j "$sample" >/dev/null 2>&1 || true
node -e 0
startup=()
for _ in $(seq "${STARTUP_PAIRS:-25}"); do
  ta=$(seconds "$node_drvlib" -j "$sample")
  tb=$(seconds node -e 0)
  startup+=("$(awk -v a="$ta" -v b="$tb" 'BEGIN { print a / b }')")
done
printf '%-40s %s\n' "start-up: -j of the sample / node -e 0" \
  "$(printf '%s\n' "${startup[@]}" | spread)"
