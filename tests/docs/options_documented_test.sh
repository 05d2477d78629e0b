#!/usr/bin/env bash
# Every option of the program's option table is told of in the same words
# everywhere a user looks for the options: --help, the manual page's OPTIONS
# and the bash completion; the README sends its reader to the manual page.
set -euo pipefail
export LC_ALL=C
build=$1
source_dir=$2
table="$source_dir/src/run/command_line_option_table.cpp"
help=$("$build/drvlib" --help)
# The manual page with its escaped minus signs as the reader sees them.
manual=$(sed 's/\\-/-/g; s/\\f[BIRP]//g' "$source_dir/docs/drvlib.1")
completion=$(cat "$source_dir/completion/drvlib.bash")

mapfile -t rows < <(sed -n "s/^ *{OptionId::k[A-Za-z]*, '\\(.\\|\\\\0\\)', \"\\([a-z-]*\\)\", \\(true\\|false\\)},.*/\\1 \\2/p" "$table")
[ "${#rows[@]}" -ge 10 ] || { echo "option table not found in $table"; exit 1; }
failures=0
missing() {
  echo "$1 is not in $2"
  failures=$((failures + 1))
}
for row in "${rows[@]}"; do
  read -r short long <<<"$row"
  for place in help manual completion; do
    [[ ${!place} == *"--$long"* ]] || missing "--$long" "$place"
    if [ "$short" != '\0' ]; then
      [[ ${!place} == *"-$short"[,\ \`]* ]] || missing "-$short" "$place"
    fi
  done
done
# What one of them says of the shell, all say.
for phrase in "jq -s" "--comma=-" "--debug=-" "seven questions" \
  "cannot be read" "libraries: 1 OK, 2 failed"; do
  for place in help manual; do
    [[ ${!place} == *"$phrase"* ]] || missing "'$phrase'" "$place"
  done
done
grep -q '](docs/drvlib.1)' "$source_dir/README.md" ||
  missing "a link to docs/drvlib.1" "the README"
[ "$failures" -eq 0 ] || exit 1
echo "options documented"
