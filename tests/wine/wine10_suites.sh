#!/usr/bin/env bash
# wine10_suites.sh BUILD_DIR: runs the Wine suites of the Windows build in BUILD_DIR once
# more, under Wine 10 from a Debian trixie root (trixie_root.sh), so that the plug-in's
# file handling meets a sink writer that is not the stand-in's. The root is kept in
# WAVELARK_CACHE (default /var/cache/wavelark) and reused while this script's version
# stays; the Wine 10 prefix and session are BUILD_DIR/wine10, beside the build's own.
#
# The suites run inside the root through ctest with the build and source folders mounted
# at their own paths, in a mount namespace of this run's own, so no mount outlives it. The
# picture of the settings window is left to the build's own Wine.
#
# Prints ctest's result; where the root cannot be made, prints "skipped: REASON" and
# exits 77.
set -uo pipefail
build_dir=$(cd "$1" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
source_dir=$(cd "$here/../.." && pwd)
root=$(realpath -m "${WAVELARK_CACHE:-/var/cache/wavelark}/trixie-wine10")

# The root's own mounts and chroot need root, made or not.
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: running the suites in a Debian chroot needs root"
  exit 77
fi
output=$(mktemp)
trap 'rm -f "$output"' EXIT
bash "$here/trixie_root.sh" "$root" | tee "$output"
status=${PIPESTATUS[0]}
if [ "$status" -eq 77 ]; then
  echo "skipped: $(tail -n 1 "$output")"
  exit 77
fi
[ "$status" -eq 0 ] || exit "$status"

unshare --mount --propagation private bash -c '
  set -e
  root=$1 source_dir=$2 build_dir=$3
  mount -t proc proc "$root/proc"
  mount --rbind /dev "$root/dev"
  mount -t tmpfs tmpfs "$root/tmp"
  for folder in "$source_dir" "$build_dir"; do
    mkdir -p "$root$folder"
    mount --bind "$folder" "$root$folder"
  done
  # Wine names files in the character set of the locale: the Japanese folders of the suites
  # need UTF-8.
  exec chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 WAVELARK_WINE_HOME="$build_dir/wine10" \
    bash -c "wine --version && bash \"\$1/tests/wine/wine_prefix.sh\" \"\$2/wine10/wineprefix\" &&
      ctest --test-dir \"\$2\" -R \"^wine_\" -E \"^wine_screenshot\$\" -j 4 --output-on-failure" \
    suites "$source_dir" "$build_dir"
' suites "$root" "$source_dir" "$build_dir"
