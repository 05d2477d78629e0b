#!/bin/sh
# Checks that every C++ source is formatted to .clang-format; fails and
# names the places when one is not.
#
#   scripts/format.sh          check (clang-format --dry-run -Werror)
#   scripts/format.sh --fix    format the sources in place
set -eu

top=$(cd "$(dirname "$0")/.." && pwd)
cd "$top"

format=""
for candidate in clang-format clang-format-14 clang-format-15 clang-format-16; do
  command -v "$candidate" >/dev/null 2>&1 && { format=$candidate; break; }
done
[ -n "$format" ] ||
  { echo "scripts/format.sh: needs clang-format (apt-get install clang-format)" >&2; exit 2; }

case "${1:-}" in
  "") mode="--dry-run -Werror" ;;
  --fix) mode="-i" ;;
  *) echo "usage: scripts/format.sh [--fix]" >&2; exit 2 ;;
esac

files=$(find src tests tools fuzz bench \( -name '*.cpp' -o -name '*.hpp' \) | sort)
# shellcheck disable=SC2086
if ! $format $mode $files; then
  echo "scripts/format.sh: sources differ from .clang-format; scripts/format.sh --fix formats them" >&2
  exit 1
fi
if [ "$mode" = "-i" ]; then echo "scripts/format.sh: formatted"; else echo "scripts/format.sh: clean"; fi
