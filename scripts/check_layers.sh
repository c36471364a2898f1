#!/usr/bin/env bash
# check_layers.sh: every #include in a product folder must reach its own folder or one the
# table below lets it use, and FFmpeg's headers only in the folders listed for them; each
# forbidden include is named as file:line. Exits non-zero on any, and on a table that lets
# a folder use one listed after it.
#
# The folders are listed lowest first and each may use only folders listed before it, so no two
# folders can include each other. tests/ and bench/ may include anything and are not read.
set -uo pipefail
cd "$(dirname "$0")/.."

folders=(
  platform/include
  platform/linux/common
  platform/linux/kernel32
  platform/linux/user32
  platform/linux/ole32
  platform/linux/ffmpeg
  platform/linux/media_foundation
  platform/testing
  abi
  settings
  encoder
  ui
  plugin
  host/input
  host/run
  host/report
  host/cli
  host/loading
  host
)
declare -A may_use=(
  [platform/include]=""
  [platform/linux/common]="platform/include"
  [platform/linux/kernel32]="platform/include platform/linux/common"
  [platform/linux/user32]="platform/include platform/linux/common"
  [platform/linux/ole32]="platform/include platform/linux/common"
  [platform/linux/ffmpeg]="platform/include platform/linux/common"
  [platform/linux/media_foundation]="platform/include platform/linux/common platform/linux/ole32 platform/linux/ffmpeg"
  [platform/testing]="platform/include platform/linux/common platform/linux/kernel32
    platform/linux/user32 platform/linux/ole32 platform/linux/ffmpeg platform/linux/media_foundation"
  [abi]="platform/include"
  [settings]="platform/include"
  [encoder]="platform/include abi settings"
  [ui]="platform/include settings"
  [plugin]="platform/include abi settings encoder ui"
  [host/input]="platform/include"
  [host/run]="abi host/input"
  [host/report]="platform/include abi settings encoder host/input host/run"
  [host/cli]="platform/include settings host/input host/report"
  [host/loading]="platform/include abi settings encoder host/run host/report host/cli"
  [host]="platform/include abi settings encoder host/input host/run host/report host/cli host/loading"
)

# The folders that may include FFmpeg's own headers (<libavcodec/...>, <libswscale/...>):
# the stand-in writer's back and front, and the host's input readers.
ffmpeg_users=" platform/linux/ffmpeg platform/linux/media_foundation host/input "

status=0

# The table itself, read in order.
declare -A listed=()
for folder in "${folders[@]}"; do
  read -r -d "" -a uses <<<"${may_use[$folder]}"
  for used in "${uses[@]}"; do
    if [ -z "${listed[$used]:-}" ]; then
      echo "layer table: $folder may use $used, which is not listed before it"
      status=1
    fi
  done
  listed[$folder]=1
  may_use[$folder]=" ${uses[*]} "
done

# folder_of PATH: sets `folder` to the product folder PATH lies in, or else to PATH's
# first component.
folder_of() {
  local candidate
  for candidate in "${folders[@]}"; do
    case $1 in "$candidate"/*) folder=$candidate; return ;; esac
  done
  folder=${1%%/*}
}

# resolve FILE NAME KIND: sets `target` to the file of the tree that `#include NAME` in FILE
# reaches, looking where the compiler looks: beside FILE for a quoted NAME, then the root,
# then platform/include. Empty for a header from outside the tree.
resolve() {
  local dir part parts steps
  local dirs=(. platform/include)
  [ "$3" = '"' ] && dirs=("${1%/*}" "${dirs[@]}")
  for dir in "${dirs[@]}"; do
    parts=()
    IFS=/ read -ra steps <<<"$dir/$2"
    for part in "${steps[@]}"; do
      case $part in
        . | "") ;;
        ..) [ ${#parts[@]} -gt 0 ] && unset 'parts[-1]' ;;
        *) parts+=("$part") ;;
      esac
    done
    printf -v target '%s/' "${parts[@]}"
    target=${target%/}
    [ -f "$target" ] && return
  done
  target=
}

include_line='^([^:]+):([0-9]+):[[:space:]]*#[[:space:]]*include[[:space:]]*([<"])([^">]+)[">]'
while IFS= read -r found; do
  [[ $found =~ $include_line ]] || continue
  file=${BASH_REMATCH[1]} line=${BASH_REMATCH[2]} name=${BASH_REMATCH[4]}
  resolve "$file" "$name" "${BASH_REMATCH[3]}"
  folder_of "$file"
  if [ -z "$target" ]; then
    if [[ $name =~ ^lib(av|sw)[a-z]*/ ]] && [[ $ffmpeg_users != *" $folder "* ]]; then
      echo "$file:$line: includes FFmpeg's $name ($folder may not use FFmpeg)"
      status=1
    fi
    continue
  fi
  own=$folder
  folder_of "$target"
  if [ "$folder" != "$own" ] && [[ ${may_use[$own]} != *" $folder "* ]]; then
    echo "$file:$line: includes $target ($own may not use $folder)"
    status=1
  fi
done < <(grep -rn -E '^[[:space:]]*#[[:space:]]*include' --include='*.h' --include='*.cpp' --include='*.c' --include='*.rc' \
  "${folders[@]}" | sort -u -t: -k1,1 -k2,2n)

[ $status -eq 0 ] && echo "layers: every include keeps to the table"
exit $status
