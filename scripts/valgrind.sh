#!/bin/sh
# Runs the built drvlib under valgrind's memcheck on a few whole runs: the
# sample with every output asked for, the listing on the screen, a failing
# entry, and a missing library. Any error, leak or descriptor left open
# fails the script.
#
#   scripts/valgrind.sh [BUILD_DIR]     default: build
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$(cd "${1:-$top/build}" 2>/dev/null && pwd) || {
  echo "scripts/valgrind.sh: no build directory ${1:-$top/build}" >&2; exit 2; }
drvlib="$build_dir/drvlib"
command -v valgrind >/dev/null 2>&1 || {
  echo "scripts/valgrind.sh: missing: valgrind (apt-get install valgrind)" >&2
  exit 2
}
[ -x "$drvlib" ] || { echo "scripts/valgrind.sh: no $drvlib; build first" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
status=0

# run NAME ANSWERS EXPECTED_EXIT
run() {
  dir="$work/$1"
  mkdir -p "$dir/r200"
  cp "$top/examples/TTTT.LBR" "$dir/"
  printf "$2" > "$dir/answers"
  set +e
  (cd "$dir" && setsid valgrind -q --error-exitcode=99 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect,possible --track-fds=yes \
      --log-file="$dir/valgrind.log" "$drvlib" < answers > transcript)
  code=$?
  set -e
  # An error or a leak makes the exit status 99. Descriptors the run was
  # given (0, 1, 2, the log) are listed as inherited; any other is its own.
  opened=$(grep -c 'Open file descriptor' "$dir/valgrind.log" || true)
  inherited=$(grep -c '<inherited from parent>' "$dir/valgrind.log" || true)
  if [ "$code" -ne "$3" ]; then
    echo "valgrind: $1: exit $code (want $3)"; cat "$dir/valgrind.log"; status=1
  elif [ "$opened" -ne "$inherited" ]; then
    echo "valgrind: $1: descriptors left open"; cat "$dir/valgrind.log"; status=1
  else
    echo "valgrind: $1: clean"
  fi
}

run every-output 'r200\r\ntttt\r\nrep\r\ny\r\ny\r\ny\r\ny\r\n' 0
run screen '\r\n\r\n\r\n\r\n\r\n\r\n\r\n' 0
run missing-library 'r200\r\nnone\r\nrep\r\nn\r\nn\r\nn\r\nn\r\n' 0
run missing-target 'nodir\r\ntttt\r\n\r\ny\r\nn\r\nn\r\nn\r\n' 1
run input-ends 'r200\r\n' 1
exit $status
