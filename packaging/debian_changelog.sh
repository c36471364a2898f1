#!/usr/bin/env bash
# Writes Debian's change log of the package from CHANGELOG.md: one entry a release,
# newest first, pointing at the full notes installed beside it (CHANGELOG.md.gz). A
# package whose version is no release there (a snapshot) gets an entry of its own on top,
# dated when it was made, so that the log's newest entry is the package's version.
#   debian_changelog.sh CHANGELOG.md MAINTAINER VERSION OUTPUT
set -euo pipefail
source=$1
maintainer=$2
package_version=$3
output=$4
# entry VERSION DISTRIBUTION LINE DATE: one entry of Debian's form.
entry() {
  echo "wavelark ($1) $2; urgency=medium"
  echo
  echo "  * $3"
  echo
  echo " -- $maintainer  $(LC_ALL=C date -u -d "$4" '+%a, %d %b %Y %H:%M:%S +0000')"
  echo
}
releases() { sed -nE 's/^## ([0-9]+\.[0-9]+\.[0-9]+) \(([0-9-]+)\).*/\1 \2/p' "$source"; }
{
  if ! releases | cut -d' ' -f1 | grep -xF "$package_version" >/dev/null; then
    entry "$package_version" UNRELEASED \
      "Snapshot, no release: see \"Unreleased\" in CHANGELOG.md.gz beside this file." now
  fi
  while read -r version date; do
    entry "$version" stable "Release $version: see CHANGELOG.md.gz beside this file." "$date 12:00"
  done < <(releases)
} >"$output"
