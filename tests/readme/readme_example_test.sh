#!/usr/bin/env bash
# Keeps the README true: the tour's commands are run, in order, with the
# built drvlib on the PATH, from the top of a tree that holds the examples
# and the build (as build/), and what each writes to standard output and
# standard error must be what the README shows under it, byte for byte
# (CR LF read as LF). A shown output that ends in a line "..." is the start
# of what the command writes. The first command at the README's top lists
# the sample as the tour does.
set -euo pipefail
export LC_ALL=C.UTF-8
build=$(cd "$1" && pwd)
source=$(cd "$2" && pwd)
readme="$source/README.md"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cp -r "$source/examples" "$work/examples"
ln -s "$build" "$work/build"
mkdir "$work/steps"

# Each command of a block after "<!-- checked -->" as steps/N.cmd, what it
# shows as steps/N.out.
awk -v dir="$work/steps" '
  $0 == "<!-- checked -->" { armed = 1; next }
  armed && /^```/ && !inside { inside = 1; next }
  inside && /^```/ { inside = 0; armed = 0; next }
  inside && /^\$ / {
    n++
    cmd = sprintf("%s/%03d.cmd", dir, n); out = sprintf("%s/%03d.out", dir, n)
    print substr($0, 3) > cmd; close(cmd)
    printf "" > out; close(out)
    next
  }
  inside && n { print >> out; close(out) }
' "$readme"
steps=("$work"/steps/*.cmd)
[ "${#steps[@]}" -ge 10 ] || { echo "README: the tour holds ${#steps[@]} commands"; exit 1; }

failures=0
for cmd in "${steps[@]}"; do
  expected=${cmd%.cmd}.out
  actual=${cmd%.cmd}.got
  # No terminal: the dialogue's screen is then standard output.
  (cd "$work" && PATH="$work/build:$PATH" setsid -w bash -c "$(cat "$cmd")" \
    < /dev/null 2>&1 | tr -d '\r' > "$actual") || true
  if [ "$(tail -n 1 "$expected")" = "..." ]; then
    head -n "$(($(wc -l < "$expected") - 1))" "$expected" > "$expected.start"
    head -n "$(wc -l < "$expected.start")" "$actual" > "$actual.start"
    expected=$expected.start
    actual=$actual.start
  fi
  if ! cmp -s "$expected" "$actual"; then
    echo "README: \$ $(cat "$cmd")"
    diff "$expected" "$actual" || true
    failures=$((failures + 1))
  fi
done

# The first command at the top ends by listing the sample, as the tour's
# first command does.
top=$(awk '/^```/ { if (inside) exit; inside = 1; next } inside && !/^#/' "$readme")
[ "$(wc -l <<<"$top")" -eq 2 ] || { echo "README: the top holds other than two commands"; exit 1; }
[[ $(head -n 1 <<<"$top") == *"&& build/drvlib -l examples/TTTT.LBR" ]] ||
  { echo "README: the first command does not list the sample"; failures=$((failures + 1)); }
grep -qx '\$ drvlib -l examples/TTTT.LBR' "$readme" ||
  { echo "README: the tour does not show the first command's listing"; failures=$((failures + 1)); }

[ "$failures" -eq 0 ] || exit 1
echo "README tour OK (${#steps[@]} commands)"
