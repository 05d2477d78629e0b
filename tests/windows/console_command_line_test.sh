#!/usr/bin/env bash
# The command line at a Wine console. Two devices are never one output: the
# listing sent to NUL and the comma-delimited listing to CON (the console)
# are both written. Ctrl+C while the command line unpacks a library of 3000
# entries into a directory holding older files of some of their names ends
# the run as a break (status 130), every file in the directory is its old
# content or the whole new one, and no temporary file is left.
#   console_command_line_test.sh DRVLIB_EXE WINE
set -euo pipefail
exe=$1
wine=$2
export WINEDEBUG=-all
# script(1) runs its command with $SHELL. A dash there dies of the Ctrl+C
# typed at the terminal before the program has ended, and the status line
# after it is never printed; bash waits for the program and goes on.
export SHELL=$(command -v bash)
dir=$(mktemp -d "${TMPDIR:-/tmp}/drvlib_console_cli_XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp "$(dirname "$0")/../../examples/TTTT.LBR" "$dir/"
cd "$dir"

timeout 90 script -qec \
  "$wine $exe -o NUL --comma=CON TTTT.LBR; echo STATUS=\$?" /dev/null \
  </dev/null >screen.txt || true
if ! tr -d '\r' <screen.txt | grep -q '"1",".","EPSON"' ||
  ! tr -d '\r' <screen.txt | grep -q 'STATUS=0'; then
  echo "-o NUL --comma=CON: not both written"
  cat -A screen.txt
  exit 1
fi

# 3000 entries N0.. N2999 sharing one body of 2000 bytes 'n': a driver file
# is its 64-byte header and that body.
perl -e '
  my ($count, $size) = (3000, 2000);
  my $out = pack("vv", 0, $count);
  for my $i (0 .. $count - 1) {
    $out .= pack("a8 V V v a6 a16 a40", "N$i", 4 + 80 * $count, 0,
                 64 + $size, "", "", "");
  }
  print $out, "n" x $size;' >NEW.LBR

body=$(printf 'n%.0s' $(seq 2000) | md5sum | cut -d' ' -f1)
printf old >old.ref
failures=0
for round in 0 1 2; do
  rm -rf out
  mkdir out
  for i in $(seq 0 7 2999); do printf old >"out/N$i.DVR"; done
  rm -f keys
  mkfifo keys
  # Ctrl+C once the first new files are there, further on each round: once
  # the directory holds 1, 300 or 900 names more than the 429 old files.
  (
    more=(1 300 900)
    want=$((429 + ${more[$round]}))
    for _ in $(seq 1200); do
      [ "$(ls out | wc -l)" -ge "$want" ] && break
      sleep 0.05
    done
    printf '\003'
    sleep 30
  ) >keys &
  typist=$!
  timeout 90 script -qec \
    "$wine $exe -q -x -d out NEW.LBR; echo STATUS=\$?" /dev/null \
    <keys >screen.txt || true
  kill "$typist" 2>/dev/null || true
  wait "$typist" 2>/dev/null || true
  status=$(tr -d '\r' <screen.txt | sed -n 's/.*STATUS=\([0-9]*\).*/\1/p')
  if [ "$status" != 130 ]; then
    echo "round $round: status '$status', wanted 130"
    cat -A screen.txt
    failures=$((failures + 1))
  fi
  for file in out/* out/.[!.]*; do
    [ -e "$file" ] || continue
    case "$file" in
      out/.drvlib-*)
        echo "round $round: temporary file left: $file"
        failures=$((failures + 1))
        continue
        ;;
    esac
    if cmp -s "$file" old.ref; then continue; fi
    sum=$(tail -c +65 "$file" | md5sum | cut -d' ' -f1)
    size=$(wc -c <"$file")
    if [ "$size" != 2064 ] || [ "$sum" != "$body" ]; then
      echo "round $round: $file is neither old nor whole ($size bytes)"
      failures=$((failures + 1))
    fi
  done
done
[ "$failures" -eq 0 ]
