#!/usr/bin/env bash
# Runs the scripted example of the README with the built drvlib and checks
# that what the README shows is what the program does: the transcript on
# standard output, and the excerpts of the listing files.
set -euo pipefail
build=$1
source=$2
readme="$source/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The fenced block right after a marker line.
block() {
  awk -v marker="<!-- $1 -->" '
    $0 == marker { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme"
}
# The fenced block right after the line that starts with the given text.
excerpt() {
  awk -v start="$1" '
    index($0, start) == 1 { found = 1; next }
    found && /^```/ { if (inside) exit; inside = 1; next }
    inside { print }
  ' "$readme"
}

command=$(block scripted-example:command)
expected=$(block scripted-example:output)
[ -n "$command" ] && [ -n "$expected" ] || { echo "no scripted example in README"; exit 1; }

# The commands run as the README shows them, from the top of a tree that
# holds the examples and the build (as build/), with nothing added to PATH.
cp -r "$source/examples" "$work/examples"
ln -s "$build" "$work/build"
got=$(cd "$work" && setsid bash -c "$command" | tr -d '\r')
if [ "$got" != "$expected" ]; then
  echo "README transcript differs from the program's:"
  diff <(echo "$expected") <(echo "$got") || true
  exit 1
fi

for pair in 'REPORT.LST:`REPORT.LST`' 'REPORT.DTA:`REPORT.DTA`' 'REPORT.DBG:`REPORT.DBG`'; do
  file=${pair%%:*}
  shown=$(excerpt "${pair#*:}")
  [ -n "$shown" ] || { echo "no excerpt of $file in README"; exit 1; }
  actual=$(tr -d '\r' < "$work/examples/$file" | head -n "$(wc -l <<<"$shown")")
  if [ "$shown" != "$actual" ]; then
    echo "README excerpt of $file differs:"
    diff <(echo "$shown") <(echo "$actual") || true
    exit 1
  fi
done
# The answer file written on Linux.
answers=$(block answer-file-example)
[ -n "$answers" ] || { echo "no answer-file example in README"; exit 1; }
rm -rf "$work/examples" && cp -r "$source/examples" "$work/examples"
(cd "$work" && setsid bash -e -c "$answers") ||
  { echo "the README's answer-file example fails"; exit 1; }
grep -q '^  6  drivers in the library TTTT.LBR' "$work/examples/transcript.txt" ||
  { echo "the answer-file example lists no drivers:"; cat "$work/examples/transcript.txt"; exit 1; }
# Two runs sharing one answer file: the first lists to the screen, the
# second to REP.LST.
shared=$(block shared-answers-example)
[ -n "$shared" ] || { echo "no shared-answers example in README"; exit 1; }
rm -rf "$work/examples" && cp -r "$source/examples" "$work/examples"
(cd "$work" && setsid bash -e -c "$shared") ||
  { echo "the README's shared-answers example fails"; exit 1; }
grep -q '^  6  drivers in the library TTTT.LBR' "$work/examples/first.txt" &&
  grep -q '^  6  drivers in the library TTTT.LBR' "$work/examples/REP.LST" ||
  { echo "the shared-answers example did not list to the screen and to REP.LST"; exit 1; }
echo "README example OK"
