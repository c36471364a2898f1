#!/usr/bin/env bash
# Cuts a release: builds the linux and windows presets and packs the two packages a user
# downloads into dist/ (or the folder given), with their SHA256SUMS:
#   Wavelark-<version>-win64.zip   Wavelark.dll and its read-me
#   wavelark_<version>_amd64.deb   wavelark-export and Wavelark.so for Debian 12
# Packages of an earlier run in that folder are replaced. WAVELARK_JOBS caps the build's jobs.
#
# A release is named by its version, so the version moves with it: the script refuses
# while CHANGELOG.md has entries under "## Unreleased" (name them "## X.Y.Z (date)"
# first) and when its newest release is not the version in CMakeLists.txt.
# `--snapshot` packs the tree as it is, for checking the packages, and is no release: its
# version says what it was made from, "<version>+git<commit date>.<commit>", and
# ".dirty<UTC time>" after that when the tree holds uncommitted changes, so that apt puts it
# after the release and before the next one, and each snapshot of a changing tree after
# the one before. WAVELARK_CHANGELOG reads another change log (for testing the refusals).
set -euo pipefail
cd "$(dirname "$0")/.."
snapshot=no
if [ "${1:-}" = --snapshot ]; then
  snapshot=yes
  shift
fi
out=$(realpath -m "${1:-dist}")
jobs=${WAVELARK_JOBS:-$(nproc)}
changelog=${WAVELARK_CHANGELOG:-CHANGELOG.md}
version=$(sed -nE 's/^project\(Wavelark VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
if [ "$snapshot" = yes ]; then
  if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
    echo "release: a snapshot is named after its commit; make it in a git checkout" >&2
    exit 1
  fi
  suffix=+git$(TZ=UTC git log -1 --date=format-local:%Y%m%d --format=%cd).$(git rev-parse --short=7 HEAD)
  [ -z "$(git --no-optional-locks status --porcelain)" ] || suffix+=.dirty$(date -u +%Y%m%d%H%M%S)
  build=$(git rev-list --count HEAD)
else
  suffix=
  build=0
  unreleased=$(awk '/^## /{inside = ($2 == "Unreleased")} inside && /^- /{n++} END{print n + 0}' "$changelog")
  if [ "$unreleased" -gt 0 ]; then
    echo "release: $changelog has $unreleased unreleased entries; name them with the new version first" >&2
    exit 1
  fi
  newest=$(sed -nE 's/^## ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$changelog" | head -n 1)
  if [ "$newest" != "$version" ]; then
    echo "release: the newest release in $changelog is ${newest:-none}, CMakeLists.txt says $version; make them agree" >&2
    exit 1
  fi
fi
bash scripts/install-deps.sh

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT

# quietly LOG COMMAND...: runs it with its output in LOG, shown only when it fails.
quietly() {
  local log=$1
  shift
  if ! "$@" >>"$log" 2>&1; then
    tail -n 60 "$log" >&2
    echo "release: failed: $*" >&2
    exit 1
  fi
}

echo "version $version$suffix" >&2
packages=()
for preset in linux windows; do
  echo "== $preset" >&2
  # Both given on every run, as the cache keeps them: a release in a folder that a snapshot
  # configured would carry the snapshot's version otherwise.
  quietly "$stage/$preset.log" cmake --preset "$preset" -DWAVELARK_VERSION_SUFFIX="$suffix" \
    -DWAVELARK_VERSION_BUILD="$build"
  # What the package installs and nothing else, so that a release from a fresh clone
  # builds no tests.
  quietly "$stage/$preset.log" cmake --build --preset "$preset" -j "$jobs" --target wavelark_package_contents
  # The preset's own CPack configuration, packed outside its build folder.
  quietly "$stage/$preset.log" cpack --config "build/$preset/CPackConfig.cmake" -B "$stage/$preset"
  for file in "$stage/$preset"/*.deb "$stage/$preset"/*.zip; do
    [ -f "$file" ] && packages+=("$file")
  done
done

mkdir -p "$out"
rm -f "$out"/Wavelark-*-win64.zip "$out"/wavelark_*_amd64.deb "$out/SHA256SUMS"
names=()
for file in "${packages[@]}"; do
  cp "$file" "$out/"
  names+=("$(basename "$file")")
done
(cd "$out" && sha256sum -- "${names[@]}" >SHA256SUMS)
echo "packages in $out:" >&2
(cd "$out" && ls -l -- "${names[@]}" SHA256SUMS) >&2
