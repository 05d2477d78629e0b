#!/usr/bin/env bash
# Loads the bash completion script into bash and asks it for completions as
# bash would: COMP_WORDS split at the word breaks, COMP_CWORD the word being
# completed. Checks that it offers every option of the program's option
# table, directories after -d, files after -o and for LIBRARY, and nothing
# for the value of -e.
set -euo pipefail
export LC_ALL=C
source_dir=$1
script="$source_dir/completion/drvlib.bash"
table="$source_dir/src/run/command_line_option_table.cpp"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir r200 reports REPDIR
touch TTTT.LBR old.lbr REPORT.LST EPSON.DVR hp.dvr L.json -- --odd.lbr

# shellcheck source=/dev/null
source "$script"
complete -p drvlib | grep -q -- '-F _drvlib' ||
  { echo "the script does not register _drvlib for drvlib"; exit 1; }

failures=0
# complete WORD... : the completions of the last word, sorted, one line.
complete_words() {
  COMP_WORDS=("$@")
  COMP_CWORD=$(($# - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  _drvlib drvlib "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]:-}" 2>/dev/null
  printf '%s\n' "${COMPREPLY[@]}" | sort | tr '\n' ' ' | sed 's/ $//'
}
expect() {
  local want=$1
  shift
  local got
  got=$(complete_words "$@")
  if [ "$got" != "$want" ]; then
    echo "completing '$*': got '$got', want '$want'"
    failures=$((failures + 1))
  fi
}

# Options.
expect "--verbose --version" drvlib --ve
expect "--directory=" drvlib --dir
expect "--code-tails --comma=" drvlib -x --co
# Directory values: short option, long option split at '=' (the usual word
# breaks), and long option as one word.
expect "REPDIR r200 reports" drvlib -d ""
expect "REPDIR" drvlib -x --directory = RE
expect "REPDIR r200 reports" drvlib --directory =
expect "r200 reports" drvlib --directory=r
# File values and LIBRARY arguments.
expect "REPDIR REPORT.LST" drvlib -o RE
expect "REPDIR REPORT.LST" drvlib --comma = RE
expect "TTTT.LBR" drvlib -x T
expect "old.lbr" drvlib -d r200 TTTT.LBR o
expect "--odd.lbr" drvlib -x -- --o
# A LIBRARY is offered the libraries and the directories first, any file
# when none of them matches.
expect "--odd.lbr REPDIR TTTT.LBR old.lbr r200 reports" drvlib -x -- ""
expect "--odd.lbr REPDIR TTTT.LBR old.lbr r200 reports" drvlib -d r200 ""
expect "REPORT.LST" drvlib REPO
# --create takes a file, then driver files and directories; with --from-json
# its JSON file, then the directory of the driver files.
expect "EPSON.DVR" drvlib --create E
expect "EPSON.DVR REPDIR hp.dvr r200 reports" drvlib --create NEW.LBR ""
expect "EPSON.DVR REPDIR hp.dvr r200 reports" drvlib --create=NEW.LBR -v ""
expect "L.json" drvlib --create N.LBR --from-json L
expect "REPDIR r200 reports" drvlib --create N.LBR --from-json L.json ""
# No completion for a pattern or a target text.
expect "" drvlib -e E
expect "" drvlib --target = r

# Every option of the program's table is offered, with '=' when it takes a
# value.
mapfile -t rows < <(sed -n "s/^ *{OptionId::k[A-Za-z]*, '\\(.\\|\\\\0\\)', \"\\([a-z-]*\\)\", \\(true\\|false\\)},.*/\\1 \\2 \\3/p" "$table")
[ "${#rows[@]}" -ge 10 ] || { echo "option table not found in $table"; exit 1; }
offered=" $(complete_words drvlib -) "
for row in "${rows[@]}"; do
  read -r short long value <<<"$row"
  suffix=""
  [ "$value" = true ] && suffix="="
  [[ $offered == *" --$long$suffix "* ]] ||
    { echo "--$long$suffix is not offered"; failures=$((failures + 1)); }
  if [ "$short" != '\0' ]; then
    [[ $offered == *" -$short "* ]] ||
      { echo "-$short is not offered"; failures=$((failures + 1)); }
  fi
done

[ "$failures" -eq 0 ] || exit 1
echo "completion OK"
