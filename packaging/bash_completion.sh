#!/usr/bin/env bash
# Writes the bash completion of wavelark-export from the program itself, so the two never
# disagree: every option its --help lists completes, the options that take a file
# complete file names, and the others complete the values of the program's option table
# (settings keys, bitrates, size names, rates).
#   bash_completion.sh PROGRAM OUTPUT
set -euo pipefail
program=$1
output=$2
options=$("$program" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[ ,]//' | sort -u | tr '\n' ' ')
files=()
values=""
while read -r name words; do
  if [[ $words == FILE ]]; then
    files+=("$name")
  else
    values+="    $name) words=\"$words\" ;;"$'\n'
  fi
done < <("$program" --completion-words)
file_options=$(IFS='|'; echo "${files[*]}")
cat >"$output" <<COMPLETION
# bash completion for wavelark-export, made from the program at build time.
_wavelark_export() {
  local current=\${COMP_WORDS[COMP_CWORD]} previous=\${COMP_WORDS[COMP_CWORD-1]} words=
  case \$previous in
    $file_options)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "\$current")
      return ;;
$values  esac
  if [[ -n \$words ]]; then
    mapfile -t COMPREPLY < <(compgen -W "\$words" -- "\$current")
    # A settings key is followed by its value, not by a blank.
    [[ \${COMPREPLY[0]-} == *= ]] && compopt -o nospace 2>/dev/null
    return
  fi
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "\$current")
}
complete -F _wavelark_export wavelark-export
COMPLETION
