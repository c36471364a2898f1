#!/usr/bin/env bash
# trixie_root.sh ROOT: makes sure ROOT is a Debian trixie system with Wine 10 and what the
# Windows tests need beside it (Xvfb, the fonts of the test prefix, ctest), making it when
# it is missing, half made, or made by another version of this script. Safe to call from
# parallel runs: one makes it, the others wait.
#
# Exits 0 when ROOT is ready; exits 77 with the reason on its last line where it cannot be
# made here: not root, no debootstrap, or the archive not reachable. Packages come from
# the Debian archive this machine's apt already uses, or debootstrap's default where apt
# names none. Every mount it makes is in a mount namespace of its own, so none outlives it.
set -euo pipefail
root=$1
here=$(cd "$(dirname "$0")" && pwd)
packages="wine wine64 fonts-wine xvfb fonts-ipafont-gothic cmake"

skip() {
  echo "$1"
  exit 77
}

want="trixie $(cksum <"$here/trixie_root.sh")"
ready="$root/wavelark-ready"
[ "$(cat "$ready" 2>/dev/null)" = "$want" ] && exit 0

[ "$(id -u)" -eq 0 ] || skip "making a Debian chroot needs root"
command -v debootstrap >/dev/null || skip "debootstrap is not installed"
command -v unshare >/dev/null || skip "unshare is not installed"

# The archive of this machine's own Debian release among apt's sources, one-line or
# deb822; empty where there is none.
apt_archive() {
  local codename
  codename=$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")
  [ -n "$codename" ] || return 0
  {
    cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null |
      sed -E 's/\[[^]]*\]//' | awk -v want="$codename" '$1 == "deb" && $3 == want { print $2 }'
    awk -v want="$codename" '
        function flush() { if (deb && suite && uri != "") print uri; deb = 0; suite = 0; uri = "" }
        FNR == 1 || /^[ \t]*$/ { flush() }
        /^Types:/ { for (i = 2; i <= NF; i++) if ($i == "deb") deb = 1 }
        /^Suites:/ { for (i = 2; i <= NF; i++) if ($i == want) suite = 1 }
        /^URIs:/ { uri = $2 }
        END { flush() }' /etc/apt/sources.list.d/*.sources 2>/dev/null
  } | head -n 1 || true
}

mkdir -p "$(dirname "$root")"
exec 9>"$root.lock"
flock 9
[ "$(cat "$ready" 2>/dev/null)" = "$want" ] && exit 0

# Only a root no mount reaches into is removed.
if grep -q " $root[/ ]" /proc/mounts; then
  skip "$root has file systems mounted in it; unmount them first"
fi
rm -rf "$root"
archive=$(apt_archive)
log="$root.log"
echo "making a Debian trixie root with Wine 10 in $root from ${archive:-the default archive of debootstrap}"
if ! unshare --mount --propagation private \
  debootstrap --variant=minbase trixie "$root" ${archive:+"$archive"} >"$log" 2>&1; then
  tail -n 5 "$log"
  rm -rf "$root"
  skip "debootstrap could not make the root: $(grep '^E:' "$log" | tail -n 1) (its log: $log)"
fi
# No service starts inside the root while its packages install.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod +x "$root/usr/sbin/policy-rc.d"
if ! unshare --mount --propagation private bash -c '
  set -e
  mount -t proc proc "$1/proc"
  mount --rbind /dev "$1/dev"
  chroot "$1" apt-get update
  chroot "$1" env DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $2
' install "$root" "$packages" >>"$log" 2>&1; then
  tail -n 5 "$log"
  rm -rf "$root"
  skip "the packages could not be installed in the root (its log: $log)"
fi
chroot "$root" apt-get clean
rm -f "$log"
echo "$want" >"$ready"
