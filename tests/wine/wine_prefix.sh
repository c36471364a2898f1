#!/usr/bin/env bash
# wine_prefix.sh PREFIX: makes sure PREFIX is a ready Wine prefix for the Windows tests,
# making it when it is missing, half made, or made by another Wine or another version of
# this script. Safe to call from parallel test runs: one makes it, the others wait.
#
# The prefix is 64-bit, made headless and without the mono and gecko installers, and set
# up so that windows render as they do on a Japanese desktop: a Japanese font behind the
# face names that the settings window and Wine's own frame drawing ask for, Wine's marlett
# (frame glyphs) and tahoma, and the X11 driver drawing its own title bars with no window
# manager.
set -euo pipefail
prefix=$1
here=$(cd "$(dirname "$0")" && pwd)

export WINEPREFIX=$prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

want="$(wine --version 2>/dev/null) $(cksum <"$here/wine_prefix.sh")"
ready="$prefix/wavelark-ready"
[ "$(cat "$ready" 2>/dev/null)" = "$want" ] && exit 0

mkdir -p "$(dirname "$prefix")"
exec 9>"$prefix.lock"
flock 9
[ "$(cat "$ready" 2>/dev/null)" = "$want" ] && exit 0

# A prefix being replaced may still have a server running on it.
[ -d "$prefix" ] && wineserver -k 2>/dev/null || true
rm -rf "$prefix"
mkdir -p "$prefix"
(
  unset DISPLAY WAYLAND_DISPLAY
  wineboot --init >/dev/null 2>&1
  wineserver --wait
)

fonts="$prefix/drive_c/windows/Fonts"
mkdir -p "$fonts"
# Only the regular tahoma: with tahomabd.ttf present Wine draws bold captions from it
# directly and shows no Japanese there, without it it emboldens tahoma and links the
# missing glyphs to the Japanese font.
for f in marlett.ttf tahoma.ttf; do
  cp "/usr/share/wine/fonts/$f" "$fonts/"
done

# The family name of fonts-ipafont-gothic. Wine links tahoma's missing glyphs to
# "MS UI Gothic"; the settings window asks for "Segoe UI".
japanese=IPAGothic
reg="$prefix/drive_c/wavelark.reg"
{
  printf 'REGEDIT4\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\X11 Driver]\r\n'
  printf '"Decorated"="N"\r\n"Managed"="N"\r\n\r\n'
  # A crash in a test prints Wine's backtrace and ends the program, with no dialog that
  # would wait on the display until the test times out.
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\WineDbg]\r\n'
  printf '"ShowCrashDialog"=dword:00000000\r\n\r\n'
  printf '[HKEY_CURRENT_USER\\Software\\Wine\\Fonts\\Replacements]\r\n'
  for face in "Segoe UI" "MS UI Gothic" "MS Gothic" "MS PGothic" "Meiryo" "Meiryo UI" "Yu Gothic UI"; do
    printf '"%s"="%s"\r\n' "$face" "$japanese"
  done
  printf '\r\n'
} >"$reg"
(
  unset DISPLAY WAYLAND_DISPLAY
  wine regedit /S 'C:\wavelark.reg' >/dev/null 2>&1
  wineserver --wait
)
rm -f "$reg"
echo "$want" >"$ready"
