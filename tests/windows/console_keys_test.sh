#!/usr/bin/env bash
# Keys typed at a Wine console: Wine gives a program started in a terminal
# a console of that terminal, whose escape sequences reach drvlib.exe as key
# records. Each answer is typed with editing keys; the files the run writes
# show that each key did what it does at a POSIX terminal. Then Ctrl+C in an
# answer ends the run as a break, and Ctrl+S pauses a run until a key.
#   console_keys_test.sh DRVLIB_EXE WINE
set -euo pipefail
exe=$1
wine=$2
export WINEDEBUG=-all
# script(1) runs its command with $SHELL. A dash there dies of the Ctrl+C
# typed at the terminal before the program has ended, and the status line
# after it is never printed; bash waits for the program and goes on.
export SHELL=$(command -v bash)
dir=$(mktemp -d "${TMPDIR:-/tmp}/drvlib_keys_XXXXXX")
trap 'rm -rf "$dir"' EXIT
cp "$(dirname "$0")/../../examples/TTTT.LBR" "$dir/"
mkdir "$dir/r200"
cd "$dir"

# The screen as text: no carriage returns, no escape sequences.
plain() { tr -d '\r' <"$1" 2>/dev/null | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g'; }

# Types each pair of arguments: once SCREEN shows the first (a question, or
# what the run drew last), the second as one burst. Waiting for what shows
# keeps the keys from arriving before the console is set up, however loaded
# the machine is.
type_keys() {
  local screen=$1
  shift
  while [ $# -ge 2 ]; do
    for _ in $(seq 300); do
      plain "$screen" | grep -q -- "$1" && break
      sleep 0.1
    done
    sleep 0.2
    printf '%b' "$2"
    shift 2
  done
}

# at_console SCREEN COMMAND...: drvlib.exe at a Wine console, its screen into
# SCREEN and its keys from COMMAND. The keys' pipe stays open until the run
# ends by itself: an end of input that came early would reach the console
# as a key (script(1) types the terminal's end-of-file character).
at_console() {
  local screen=$1
  shift
  rm -f keys
  mkfifo keys
  timeout 90 script -qec "$wine $exe" /dev/null <keys >"$screen" &
  local run=$!
  exec 3>keys
  ("$@") >&3 &
  local typist=$!
  local status=0
  wait "$run" || status=$?
  exec 3>&-
  kill "$typist" 2>/dev/null || true
  wait "$typist" 2>/dev/null || true
  rm -f keys
  return "$status"
}

left='\e[D' right='\e[C' home='\e[H' end='\e[F' ins='\e[2~' del='\e[3~'
ctrl_end='\e[1;5F' f1='\eOP'
# r200 | tatt Home Right t (overwrite) -> tttt | rp Left Ins e -> rep |
# yes Left Left Ctrl+End -> y | xx Backspace Backspace n -> n |
# F1 y Del (at the end: nothing) -> y | n End -> n
status=0
at_console screen.txt type_keys screen.txt target 'r200\r' \
  'Library file' "tatt${home}${right}t\\r" \
  'output .lst' "rp${left}${ins}e\\r" 'unpacked driver' \
  "yes${left}${left}${ctrl_end}\\r" 'code tail' 'xx\x7f\x7fn\r' \
  'comma-delimited' "${f1}y${del}\\r" 'debug' "n${end}\\r" || status=$?
if [ "$status" -ne 0 ]; then
  echo "the run ended with status $status"; cat -A screen.txt; exit 1
fi
want="REP.DTA REP.LST TTTT.LBR r200 screen.txt"
got=$(ls | tr '\n' ' ' | sed 's/ $//')
if [ "$got" != "$want" ]; then
  echo "files: $got, wanted: $want"; cat -A screen.txt; exit 1
fi
if [ "$(ls r200 | grep -c '\.DVR$')" -ne 6 ] || ls r200 | grep -q '\.COD$'; then
  echo "r200 holds: $(ls r200)"; exit 1
fi
if ! grep -q '^  6  drivers in the library TTTT.LBR' REP.LST; then
  echo "REP.LST:"; cat -A REP.LST; exit 1
fi

# Ctrl+C while an answer is typed: "*Break*" and the status of a break.
# Ctrl+C once the answer shows "r2": the answer is being read, the console
# in its raw mode, where Ctrl+C is a key. Then a key ends the key prompt;
# the prompt lets a moment pass and drops what was typed meanwhile, so the
# key is typed again until the run has ended.
break_keys() {
  type_keys break.txt target 'r2' ']: *r2' '\x03' 'Hit any key' ''
  while :; do
    printf 'k'
    sleep 0.5
  done
}
status=0
at_console break.txt break_keys || status=$?
if [ "$status" -ne 130 ]; then
  echo "Ctrl+C ended the run with status $status"; cat -A break.txt; exit 1
fi
grep -q 'r2\*Break\*' <(tr -d '\r' <break.txt | sed 's/\x1b\[[0-9;?]*[A-Za-z]//g') || {
  echo "no *Break* after the answer"; cat -A break.txt; exit 1; }
# Ctrl+S during the run: the keyboard watcher pauses it before its next
# step, and the next key lets it go on. 1500 drivers with names of their own
# take a few seconds to unpack.
mkdir pause && cd pause
mkdir r200
{
  printf '\0\0\xdc\x05'  # 1500 entries
  for i in $(seq 1500); do
    printf 'D%07d\0\0\0\0\0\0\0\0\x40\0\0\0\0\0\0\0' "$i"
    printf '%-16s%-40s' 'Short' 'Long text'
  done
} >MID.LBR
files() { ls r200 | wc -l; }
# The halt shows as no new file for 2 s; the count then is kept in
# "halted". On a busy machine the run may make no file for a moment
# without being halted, but not for 2 s while a key is waited for.
pause_and_go_on() {
  for _ in $(seq 300); do plain screen.txt | grep -q target && break; sleep 0.1; done
  printf 'r200\rmid\rrep\ry\rn\rn\rn\r'
  for _ in $(seq 600); do [ "$(files)" -ge 50 ] && break; sleep 0.05; done
  printf '\x13'
  local last since now
  last=$(files)
  since=$(date +%s%N)
  for _ in $(seq 300); do
    sleep 0.1
    now=$(files)
    if [ "$now" -ne "$last" ]; then
      last=$now
      since=$(date +%s%N)
    elif [ $(( $(date +%s%N) - since )) -ge 2000000000 ]; then
      echo "$last" >halted
      break
    fi
  done
  printf 'x'
}
status=0
at_console screen.txt pause_and_go_on || status=$?
if [ "$status" -ne 0 ] || [ "$(files)" -ne 1500 ]; then
  echo "the paused run ended with status $status and $(files) files"; exit 1
fi
if [ ! -f halted ] || [ "$(cat halted)" -ge 1500 ]; then
  echo "Ctrl+S did not hold the run: $(cat halted 2>/dev/null || echo no halt) files"
  exit 1
fi

echo "keys at the Wine console: ok"
