#!/usr/bin/env bash
# Writes Debian's change log of the package from CHANGELOG.md: one entry a release,
# newest first, pointing at the full notes installed beside it (CHANGELOG.md.gz).
#   debian_changelog.sh CHANGELOG.md MAINTAINER OUTPUT
set -euo pipefail
source=$1
maintainer=$2
output=$3
: >"$output"
while read -r version date; do
  {
    echo "wavelark ($version) stable; urgency=medium"
    echo
    echo "  * Release $version: see CHANGELOG.md.gz beside this file."
    echo
    echo " -- $maintainer  $(LC_ALL=C date -u -d "$date 12:00" '+%a, %d %b %Y %H:%M:%S +0000')"
    echo
  } >>"$output"
done < <(sed -nE 's/^## ([0-9]+\.[0-9]+\.[0-9]+) \(([0-9-]+)\).*/\1 \2/p' "$source")
