#!/bin/bash
# On-demand benchmarks of whole drvlib runs, each against its floor
# (bench/floor.cpp: the same work and the same bytes by the fastest correct
# technique for each piece), measured pairwise: drvlib and its floor run in
# turn, A B A B ..., each after an untimed preparation, and the ratio is
# taken pair by pair, so that a drift of the machine's speed does not move
# it. Each row prints the median ratio of PAIRS pairs with its spread
# (min..max), and the system calls per entry of one drvlib run and one floor
# run (strace -f -c).
#
#   (1) every output: 32767 small drivers (16..400 bytes), driver and
#       code-tail files and the three listings, into an empty R2XX; against
#       the forced floor (listings in 512-byte blocks) and the free one
#   (2) the same for 2000 drivers of about 16 KB
#   (3) the listings only (a library of 32767 entries)
#   (4) (1) again, over the files of an earlier run
#   (5) drvlib -t over 2000 small libraries in one call, against a floor
#       that only opens and reads each library
#   (6) drvlib -j over the same 2000, against the same floor
#   (7) drvlib -x -c -q -d OUT of the library of (1), against the floor of
#       (1) without listings that makes every file whole (a temporary file,
#       its one write, a rename into place), as drvlib's command line does;
#       against the floor that makes every file whole unnamed (O_TMPFILE,
#       its one write, linkat under its name); and against the floor that
#       writes each file in place under its name. The next two rows set
#       the two whole-file floors against the in-place one: the cost of the
#       whole-file rule itself, beside drvlib's. Then, where they are
#       installed, the same files from a stored zip of them by `unzip -q`,
#       `bsdtar -xf` and `bsdtar --safe-writes -xf` (which renames only over
#       an existing file, so into the empty OUT it writes in place)
#   (8) start-up: drvlib -l of the 6-entry sample library, against
#       /bin/true and against unzip -l of a stored zip of six files (when
#       unzip is installed); the subshell each run is started from is in
#       both times, so these ratios read lower than a direct measure
#
# Each workload runs on each of BENCH_DIRS (default: build-bench/work and,
# when there is one, /dev/shm/drvlib-bench); the rows name the file system
# (ext4 and tmpfs cost differently).
#
# BENCH_ROWS picks workloads by number (default: all); BENCH_LABELS, an
# extended regular expression, keeps only the rows whose label matches it
# (BENCH_LABELS='in-place floor$|unzip|bsdtar': drvlib's rows of (7) alone).
#
#   bench/run.sh                  PAIRS=9
#   PAIRS=15 BENCH_DIRS=/dev/shm/drvlib-bench bench/run.sh
#   BENCH_ROWS="5 6 7" bench/run.sh
#   BENCH_ROWS=7 BENCH_LABELS='in-place floor$|unzip|bsdtar' bench/run.sh
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
top=$(dirname "$here")
build="$top/build-bench"
pairs="${PAIRS:-9}"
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
[ -f "$build/libs/many/L2000.LBR" ] ||
  python3 "$here/make_bench_lib.py" many "$build/libs/many"

answers_all=$'r2xx\nLIB\nOUT\ny\ny\ny\ny'
answers_listings=$'r2xx\nLIB\nOUT\nn\nn\ny\ny'
listings="OUT.LST OUT.DTA OUT.DBG"

# A run directory: the library, an empty R2XX and OUT.
fresh_dir() {  # DIR LIBRARY
  rm -rf "$1"
  mkdir -p "$1/R2XX" "$1/OUT"
  cp "$2" "$1/LIB.LBR"
}
empty_outputs() {  # DIR
  rm -rf "$1/R2XX" "$1/OUT" "$1"/OUT.*
  mkdir "$1/R2XX" "$1/OUT"
}
keep_outputs() { :; }

now() { date +%s%N; }

# Runs CMD_A and CMD_B in turn in their directories, PREPARE before each
# run (untimed), one warm-up pair first; prints "median min max" of the
# pairs' ratios A/B.
pairwise() {  # PREPARE DIR_A CMD_A DIR_B CMD_B
  local prepare=$1 dir_a=$2 cmd_a=$3 dir_b=$4 cmd_b=$5
  local ratios=() i start mid end ta tb
  for ((i = 0; i <= pairs; i++)); do
    "$prepare" "$dir_a"
    sync
    start=$(now)
    (cd "$dir_a" && eval "$cmd_a") >/dev/null
    mid=$(now)
    "$prepare" "$dir_b"
    sync
    ta=$((mid - start))
    start=$(now)
    (cd "$dir_b" && eval "$cmd_b") >/dev/null
    end=$(now)
    tb=$((end - start))
    [ "$i" -eq 0 ] || ratios+=("$(echo "scale=4; $ta / $tb" | bc -l)")
  done
  printf '%s\n' "${ratios[@]}" | sort -g | awk '
    { r[NR] = $1 }
    END { m = (NR % 2) ? r[(NR + 1) / 2] : (r[NR / 2] + r[NR / 2 + 1]) / 2
          printf "%.2f %.2f %.2f\n", m, r[1], r[NR] }'
}

# System calls per entry of one run.
calls_per_entry() {  # PREPARE DIR ENTRIES CMD
  local prepare=$1 dir=$2 entries=$3 cmd=$4
  [ "$have_strace" -eq 1 ] || { echo "-"; return; }
  "$prepare" "$dir"
  local log
  log=$(mktemp)
  (cd "$dir" && eval "strace -f -c -o '$log' $cmd") >/dev/null
  python3 - "$log" "$entries" <<'PY'
import sys
total = 0
for line in open(sys.argv[1]):
    f = line.split()
    if len(f) >= 5 and f[0].replace(".", "").isdigit() and f[-1] != "total":
        total += int(f[3])
print("%.2f" % (total / int(sys.argv[2])))
PY
  rm -f "$log"
}

same_outputs() {  # DIR_A DIR_B FILE...
  local a=$1 b=$2
  shift 2
  for f in "$@"; do
    cmp -s "$a/$f" "$b/$f" || { echo "bench/run.sh: $f differs between $a and $b" >&2; exit 1; }
  done
}
same_tree() {  # DIR_A DIR_B SUBDIR
  diff -r -q "$1/$3" "$2/$3" >&2 ||
    { echo "bench/run.sh: $3 differs between $1 and $2" >&2; exit 1; }
}

# Whether workload $1 is asked for.
want() { [ -z "${BENCH_ROWS:-}" ] || [[ " $BENCH_ROWS " == *" $1 "* ]]; }

rows=()
row() {  # LABEL PREPARE ENTRIES DIR_A CMD_A DIR_B CMD_B
  local label=$1 prepare=$2 entries=$3
  local ratio calls_a calls_b
  [[ -z "${BENCH_LABELS:-}" || "$label" =~ ${BENCH_LABELS} ]] || return 0
  ratio=$(pairwise "$prepare" "$4" "$5" "$6" "$7")
  calls_a=$(calls_per_entry "$prepare" "$4" "$entries" "$5")
  calls_b=$(calls_per_entry "$prepare" "$6" "$entries" "$7")
  read -r median low high <<<"$ratio"
  rows+=("$(printf '%-52s %5s  (%s..%s)  %6s  %6s' "$label" "$median" "$low" "$high" "$calls_a" "$calls_b")")
  echo "${rows[-1]}" >&2
}

run_place() {  # WORK FS
  local work=$1 fs=$2
  mkdir -p "$work"
  local lib_small="$build/libs/small.LBR" lib_extract="$build/libs/extract.LBR"
  local lib_listing="$build/libs/listing.LBR"
  local all="\"$drvlib\" <<<\"\$answers_all\""
  local only_listings="\"$drvlib\" <<<\"\$answers_listings\""
  local forced="\"$floor\" --extract 512 LIB.LBR r2xx LIB.LBR $listings"
  local free="\"$floor\" --extract 1048576 LIB.LBR r2xx LIB.LBR $listings"

  echo "== $fs" >&2
  if want 1 || want 4; then
  # (1), (4): the outputs checked against each other first.
  fresh_dir "$work/1-drvlib" "$lib_small"
  fresh_dir "$work/1-floor" "$lib_small"
  (cd "$work/1-drvlib" && eval "$all") >/dev/null
  (cd "$work/1-floor" && eval "$forced")
  # shellcheck disable=SC2086
  same_outputs "$work/1-drvlib" "$work/1-floor" $listings
  same_tree "$work/1-drvlib" "$work/1-floor" R2XX
  row "$fs (1) every output, 32767 small / forced floor" empty_outputs 32767 \
    "$work/1-drvlib" "$all" "$work/1-floor" "$forced"
  row "$fs (1) every output, 32767 small / free floor" empty_outputs 32767 \
    "$work/1-drvlib" "$all" "$work/1-floor" "$free"
  row "$fs (4) (1) over an earlier run / forced floor" keep_outputs 32767 \
    "$work/1-drvlib" "$all" "$work/1-floor" "$forced"
  same_tree "$work/1-drvlib" "$work/1-floor" R2XX
  fi

  if want 2; then
  fresh_dir "$work/2-drvlib" "$lib_extract"
  fresh_dir "$work/2-floor" "$lib_extract"
  (cd "$work/2-drvlib" && eval "$all") >/dev/null
  (cd "$work/2-floor" && eval "$forced")
  same_tree "$work/2-drvlib" "$work/2-floor" R2XX
  row "$fs (2) every output, 2000 of 16 KB / forced floor" empty_outputs 2000 \
    "$work/2-drvlib" "$all" "$work/2-floor" "$forced"
  fi

  if want 3; then
  fresh_dir "$work/3-drvlib" "$lib_listing"
  fresh_dir "$work/3-floor" "$lib_listing"
  local forced_listings="\"$floor\" 512 LIB.LBR r2xx LIB.LBR $listings"
  local free_listings="\"$floor\" 1048576 LIB.LBR r2xx LIB.LBR $listings"
  (cd "$work/3-drvlib" && eval "$only_listings") >/dev/null
  (cd "$work/3-floor" && eval "$forced_listings")
  # shellcheck disable=SC2086
  same_outputs "$work/3-drvlib" "$work/3-floor" $listings
  row "$fs (3) listings only / forced floor (512-byte blocks)" empty_outputs 32767 \
    "$work/3-drvlib" "$only_listings" "$work/3-floor" "$forced_listings"
  row "$fs (3) listings only / free floor" empty_outputs 32767 \
    "$work/3-drvlib" "$only_listings" "$work/3-floor" "$free_listings"
  fi

  # The 2000 libraries of (5) and (6) copied onto this file system, by
  # their names relative to the run directory.
  if want 5 || want 6; then
    [ -f "$work/many/L2000.LBR" ] || cp -r "$build/libs/many" "$work/"
    local many
    many=$(cd "$work" && echo many/L*.LBR)
    local read_all="\"$floor\" --read $many"
    want 5 && row "$fs (5) -t over 2000 libraries / reading floor" keep_outputs 32000 \
      "$work" "\"$drvlib\" -t $many" "$work" "$read_all"
    want 6 && row "$fs (6) -j over 2000 libraries / reading floor" keep_outputs 32000 \
      "$work" "\"$drvlib\" -j $many" "$work" "$read_all"
  fi

  if want 8; then
    local sample="$top/examples/TTTT.LBR"
    row "$fs (8) start-up: -l of the sample / /bin/true" keep_outputs 1 \
      "$work" "\"$drvlib\" -l \"$sample\"" "$work" "/bin/true"
    if command -v unzip >/dev/null 2>&1; then
      [ -f "$build/libs/six.zip" ] || python3 - "$build/libs/six.zip" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1], "w", zipfile.ZIP_STORED) as z:
    for name in ["EPSON", "HPLJ", "IBMCGA", "HERC", "EGA", "TOSH"]:
        z.writestr(name + ".DVR", b"x" * 1400)
PY
      row "$fs (8) start-up: -l of the sample / unzip -l" keep_outputs 1 \
        "$work" "\"$drvlib\" -l \"$sample\"" "$work" "unzip -l \"$build/libs/six.zip\""
    fi
  fi

  local cli="\"$drvlib\" -x -c -q -d OUT LIB.LBR"
  local floor_cli="\"$floor\" --extract --whole 512 LIB.LBR OUT LIB.LBR -"
  want 7 || return 0
  mkdir -p "$work/1-drvlib" "$work/1-floor"
  [ -f "$work/1-drvlib/LIB.LBR" ] || cp "$lib_small" "$work/1-drvlib/LIB.LBR"
  [ -f "$work/1-floor/LIB.LBR" ] || cp "$lib_small" "$work/1-floor/LIB.LBR"
  (cd "$work/1-drvlib" && empty_outputs . && eval "$cli")
  (cd "$work/1-floor" && empty_outputs . && eval "$floor_cli")
  same_tree "$work/1-drvlib" "$work/1-floor" OUT
  row "$fs (7) -x -c -q -d OUT / whole-file floor" empty_outputs 32767 \
    "$work/1-drvlib" "$cli" "$work/1-floor" "$floor_cli"
  local unnamed_cli="\"$floor\" --extract --unnamed 512 LIB.LBR OUT LIB.LBR -"
  local in_place_cli="\"$floor\" --extract 512 LIB.LBR OUT LIB.LBR -"
  (cd "$work/1-floor" && empty_outputs . && eval "$unnamed_cli")
  same_tree "$work/1-drvlib" "$work/1-floor" OUT
  (cd "$work/1-floor" && empty_outputs . && eval "$in_place_cli")
  same_tree "$work/1-drvlib" "$work/1-floor" OUT
  row "$fs (7) -x -c -q -d OUT / unnamed-file floor" empty_outputs 32767 \
    "$work/1-drvlib" "$cli" "$work/1-floor" "$unnamed_cli"
  row "$fs (7) -x -c -q -d OUT / in-place floor" empty_outputs 32767 \
    "$work/1-drvlib" "$cli" "$work/1-floor" "$in_place_cli"
  mkdir -p "$work/7-floor"
  [ -f "$work/7-floor/LIB.LBR" ] || cp "$lib_small" "$work/7-floor/LIB.LBR"
  row "$fs (7) whole-file floor / in-place floor" empty_outputs 32767 \
    "$work/7-floor" "$floor_cli" "$work/1-floor" "$in_place_cli"
  row "$fs (7) unnamed-file floor / in-place floor" empty_outputs 32767 \
    "$work/7-floor" "$unnamed_cli" "$work/1-floor" "$in_place_cli"

  # The same 65534 files, stored in a zip, sorted by name.
  local zip="$build/libs/small-out.zip"
  [ -f "$zip" ] || python3 - "$work/1-drvlib/OUT" "$zip" "$lib_small" <<'PY'
import os, sys, zipfile
out, zip_path = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(zip_path + ".part", "w", zipfile.ZIP_STORED) as z:
    for name in sorted(os.listdir(out)):
        with open(os.path.join(out, name), "rb") as f:
            z.writestr(name, f.read())
os.replace(zip_path + ".part", zip_path)
PY
  local unzipper
  for unzipper in "unzip -q LIB.zip -d OUT" "bsdtar -xf LIB.zip -C OUT" \
    "bsdtar --safe-writes -xf LIB.zip -C OUT"; do
    command -v "${unzipper%% *}" >/dev/null 2>&1 || continue
    cp "$zip" "$work/7-floor/LIB.zip"
    (cd "$work/7-floor" && empty_outputs . && eval "$unzipper")
    same_tree "$work/1-drvlib" "$work/7-floor" OUT
    row "$fs (7) -x -c -q -d OUT / ${unzipper% LIB.zip*}" empty_outputs 32767 \
      "$work/1-drvlib" "$cli" "$work/7-floor" "$unzipper"
  done
}

for place in "${places[@]}"; do
  mkdir -p "$place"
  fs=$(df -T "$place" | awk 'NR == 2 { print $2 }')
  run_place "$place" "$fs"
done

echo
printf '%-52s %5s  %-13s %6s  %6s\n' "workload" "ratio" "(min..max)" "calls" "floor"
printf '%-52s %5s  %-13s %6s  %6s\n' "" "" "" "/entry" "/entry"
printf '%s\n' "${rows[@]}"
