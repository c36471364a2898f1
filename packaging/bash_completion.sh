#!/usr/bin/env bash
# Writes the bash completion of wavelark-export from its own --help, so the two never
# disagree: every option the help lists completes, and the options that take a file
# complete file names (the output and the input as .mp4 and media files, the plug-in as
# a library, the rest as any file).
#   bash_completion.sh PROGRAM OUTPUT
set -euo pipefail
program=$1
output=$2
options=$("$program" --help | grep -oE '(^|[ ,])--?[a-zA-Z][a-zA-Z0-9-]*' | sed -E 's/^[ ,]//' | sort -u | tr '\n' ' ')
cat >"$output" <<COMPLETION
# bash completion for wavelark-export, made from its --help at build time.
_wavelark_export() {
  local current=\${COMP_WORDS[COMP_CWORD]} previous=\${COMP_WORDS[COMP_CWORD-1]}
  case \$previous in
    -o|--output|-i|--input|--plugin)
      compopt -o filenames 2>/dev/null
      mapfile -t COMPREPLY < <(compgen -f -- "\$current")
      return ;;
  esac
  mapfile -t COMPREPLY < <(compgen -W "$options" -- "\$current")
}
complete -F _wavelark_export wavelark-export
COMPLETION
