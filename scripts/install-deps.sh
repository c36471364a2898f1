#!/usr/bin/env bash
# Installs what a fresh Debian 12 machine lacks to build and test Wavelark.
# Idempotent: when everything is there it only asks dpkg and returns.
set -euo pipefail

packages=(
  # build
  g++ cmake ninja-build pkg-config googletest libbenchmark-dev libcli11-dev
  clang libclang-rt-14-dev
  # the layout check (scripts/check_format.sh)
  clang-format
  # the stand-in media platform and the checks that read files back
  libavcodec-dev libavformat-dev libavutil-dev libswscale-dev libswresample-dev libx264-dev ffmpeg
  # the input files of wavelark-export: deinterlacing, turning and colour conversion
  libavfilter-dev
  # the Windows build and its Wine tier
  g++-mingw-w64-x86-64-posix wine wine64 fonts-wine xvfb xauth x11-apps imagemagick fonts-ipafont-gothic
  # the second Wine: a Debian trixie root with Wine 10
  debootstrap
  # the playback check in a browser
  chromium
  # the leak check of a load-export-unload cycle
  valgrind
  # a file system without RENAME_NOREPLACE, hard links or unnamed files, through FUSE
  exfat-fuse exfatprogs
  # the release packages (dpkg-shlibdeps, which CPack's DEB generator runs on file's word) and their check
  dpkg-dev file unzip lintian
  # the manual page, made from --help at build time, and the check of the bash completion
  help2man bash-completion man-db
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "installing: ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -eq 0 ] || sudo=sudo
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
