# bash completion for drvlib                                  -*- shell-script -*-
#
# Completes drvlib's options, directory names for -d/--directory, file names
# for -o/--listing, --comma, --debug, --create and --from-json; for the
# LIBRARY arguments the *.LBR and *.lbr files and the directories first, any
# file when none matches; after --create the *.DVR files and directories
# (with --from-json the directories alone); nothing for the values of -e/--entry and --target. Works with or without the
# bash-completion package (it uses only compgen).

_drvlib() {
  local cur prev option words_before
  cur=${COMP_WORDS[COMP_CWORD]}
  prev=""
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()

  # The value of a long option: bash splits "--directory=r2" into
  # "--directory", "=" and "r2" (or "--directory" and "=" for an empty one).
  option=""
  if [ "$cur" = "=" ]; then
    option=$prev
    cur=""
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  elif [[ $cur == --*=* ]]; then
    # '=' not among the word breaks: the value is in the word itself.
    option=${cur%%=*}
    cur=${cur#*=}
  else
    case $prev in
      -d | --directory | -o | --listing | --comma | --debug | -e | --entry | --target | --create | --from-json)
        option=$prev
        ;;
    esac
  fi

  # After "--" every word is a LIBRARY (or, with --create, a driver file).
  local i creating=""
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      --create | --create=*) [ -z "$creating" ] && creating=files ;;
      --from-json | --from-json=*) creating=directory ;;
    esac
    if [ "${COMP_WORDS[i]}" = "--" ]; then
      option=""
      words_before=done
      break
    fi
  done

  case $option in
    -d | --directory)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -d -- "$cur")
      return 0
      ;;
    -o | --listing | --comma | --debug | --create | --from-json)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "$cur")
      return 0
      ;;
    -e | --entry | --target)
      return 0
      ;;
  esac

  if [ -z "${words_before:-}" ] && [[ $cur == -* ]]; then
    local options="-l --list -j --json -t --test -x --extract -c --code-tails
      -p --to-stdout -1 --names -d --directory= -n --no-clobber -e --entry=
      -o --listing= --comma= --debug= --target= --force -q --quiet
      --create= --from-json=
      -v --verbose -h --help --version --"
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$cur")
    # An option that takes its value after '=' gets no space behind it.
    if [ "${#COMPREPLY[@]}" -eq 1 ] && [[ ${COMPREPLY[0]} == *= ]]; then
      compopt -o nospace 2>/dev/null
    fi
    return 0
  fi

  compopt -o filenames 2>/dev/null
  if [ "$creating" = directory ]; then
    mapfile -t COMPREPLY < <(compgen -d -- "$cur")
    return 0
  fi
  local pattern='!*.[Ll][Bb][Rr]'
  [ "$creating" = files ] && pattern='!*.[Dd][Vv][Rr]'
  mapfile -t COMPREPLY < <(
    compgen -d -- "$cur"
    compgen -f -X "$pattern" -- "$cur" | while IFS= read -r name; do
      [ -d "$name" ] || printf '%s\n' "$name"
    done
  )
  if [ "${#COMPREPLY[@]}" -eq 0 ]; then
    mapfile -t COMPREPLY < <(compgen -f -- "$cur")
  fi
  return 0
}
complete -F _drvlib drvlib
