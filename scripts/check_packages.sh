#!/usr/bin/env bash
# Builds both packages with scripts/release.sh --snapshot into a scratch folder, from a copy
# of the tree as it stands built from nothing, and checks them as a user gets them: the
# checksums, the snapshot's version in every place that names it, the zip's files, its DLL's
# tables and version resource and its read-me, the DEB's fields and files; that a release
# made after it in the same build folders is named plainly. Then installs the DEB and runs
# the installed wavelark-export as ordinary users (uid 65534 and 65533 when run as root):
# --version, short exports, settings that are each user's own, nothing written under the
# install; and removes the DEB again. Ends with "N passed, N failed".
#
# As root, with the package not installed yet, the DEB goes in with apt-get and out with
# apt-get purge, as a user would do it; otherwise it is unpacked into a scratch root.
set -uo pipefail
cd "$(dirname "$0")/.."
source_tree=$(pwd)
release_version=$(sed -nE 's/^project\(Wavelark VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
IFS=. read -r major minor patch <<<"$release_version"
# What the snapshot is made from: a snapshot's version names the commit, and says when the
# tree holds uncommitted changes.
commit=$(git rev-parse --short=7 HEAD)
commit_date=$(TZ=UTC git log -1 --date=format-local:%Y%m%d --format=%cd)
commits=$(git rev-list --count HEAD)
dirty=$(git --no-optional-locks status --porcelain)

passed=0
failed=0
check() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}
# expect WHAT COMMAND...: one check, passed when the command succeeds.
expect() {
  local what=$1
  shift
  if "$@"; then check ok "$what"; else check no "$what"; fi
}
finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
  exit
}

scratch=$(mktemp -d)
system_install=no
cleanup() {
  [ "$system_install" = yes ] && apt-get purge -y -qq wavelark >/dev/null 2>&1
  rm -rf "$scratch"
}
trap cleanup EXIT
# The ordinary users below must reach their homes inside it.
chmod 0755 "$scratch"

# The packages come from a copy of the tree as it stands, its commit with every uncommitted
# change on top, built from nothing as in a fresh clone: never from this checkout's build
# folders, where a full build has made more than the release builds.
tree=$scratch/tree
copy_tree() {
  git clone --quiet --no-checkout "$source_tree" "$tree" &&
    git -C "$tree" checkout --quiet --detach "$(git rev-parse HEAD)" &&
    { git --no-optional-locks diff -z --name-only --no-renames HEAD && git ls-files -z --others --exclude-standard; } |
    while IFS= read -r -d '' path; do
      if [ -e "$path" ] || [ -L "$path" ]; then
        cp -a --parents -- "$path" "$tree" || exit
      else
        rm -f -- "$tree/$path" || exit
      fi
    done
}
if ! copy_tree; then
  check no "the tree copies into $tree"
  finish
fi

echo "release version $release_version"
# -- a release is refused while its change log says otherwise
printf '# Changes\n\n## Unreleased\n\n- something new\n\n## %s (2026-12-24)\n' "$release_version" >"$scratch/unreleased.md"
printf '# Changes\n\n## 0.0.1 (2026-01-01)\n' >"$scratch/behind.md"
for case in "unreleased:unreleased entries" "behind:the newest release in"; do
  log=$(WAVELARK_CHANGELOG="$scratch/${case%%:*}.md" bash "$tree/scripts/release.sh" "$scratch/refused" 2>&1)
  status=$?
  expect "release.sh refuses a change log with ${case#*:} (exit $status: $log)" \
    bash -c '[ "$1" -ne 0 ] && grep -q "$2" <<<"$3" && [ ! -e "$4" ]' _ "$status" "${case#*:}" "$log" "$scratch/refused"
done

if ! bash "$tree/scripts/release.sh" --snapshot "$scratch/dist" >"$scratch/release.log" 2>&1; then
  tail -n 40 "$scratch/release.log"
  check no "scripts/release.sh builds both packages from a fresh tree"
  finish
fi
for preset in linux windows; do
  expect "release.sh built no test or bench in the $preset folder" \
    test -z "$(find "$tree/build/$preset/tests" "$tree/build/$preset/bench" -type f -executable 2>/dev/null)"
done

# -- the snapshot's version: what it was made from, after the release and before the next
version=$(sed -n 's/^version //p' "$scratch/release.log")
echo "snapshot version $version"
made_from=$release_version+git$commit_date.$commit
if [ -n "$dirty" ]; then
  expect "the snapshot of a tree with uncommitted changes is $made_from.dirty<UTC time> (got: $version)" \
    bash -c '[[ $1 =~ ^"$2"\.dirty[0-9]{14}$ ]]' _ "$version" "$made_from"
else
  expect "the snapshot of a committed tree is $made_from (got: $version)" test "$version" = "$made_from"
fi
next_version=$major.$minor.$((patch + 1))
expect "dpkg sorts the snapshot after $release_version and before $next_version" \
  bash -c 'dpkg --compare-versions "$1" gt "$2" && dpkg --compare-versions "$1" lt "$3"' _ "$version" "$release_version" "$next_version"
zip_name=Wavelark-$version-win64.zip
deb_name=wavelark_${version}_amd64.deb
dist=$scratch/dist

# -- what the release holds
expect "dist holds the zip, the DEB and SHA256SUMS, nothing else" \
  test "$(cd "$dist" && ls | sort | tr '\n' ' ')" = "SHA256SUMS $zip_name $deb_name "
expect "SHA256SUMS names both packages and their sums hold" \
  bash -c "cd '$dist' && [ \$(wc -l <SHA256SUMS) -eq 2 ] && sha256sum --quiet -c SHA256SUMS"

# -- the zip
unzipped=$scratch/zip
mkdir -p "$unzipped"
unzip -q "$dist/$zip_name" -d "$unzipped"
top=$unzipped/Wavelark-$version-win64
expect "the zip holds its folder with Wavelark.dll and README.txt" \
  test "$(unzip -Z1 "$dist/$zip_name" | sort | tr '\n' ' ')" = "Wavelark-$version-win64/README.txt Wavelark-$version-win64/Wavelark.dll "
dll=$top/Wavelark.dll
expect "the DLL's tables: one export, system imports only" \
  bash tests/wine/check_dll_tables.sh "$dll" x86_64-w64-mingw32-objdump >"$scratch/dll_tables.log"
grep FAILED "$scratch/dll_tables.log"
expect "the DLL carries no debug information" \
  bash -c "! x86_64-w64-mingw32-objdump -h '$dll' | grep -q '\.debug_'"
resource=$(x86_64-w64-mingw32-windres -i "$dll" -O rc 2>&1)
# The fourth number sorts a snapshot after the release's 0: the count of commits.
for field in FILEVERSION PRODUCTVERSION; do
  expect "version resource: $field $major, $minor, $patch, $commits" grep -q "$field $major, $minor, $patch, $commits\$" <<<"$resource"
done
for value in "FileVersion\", \"$version\"" "ProductVersion\", \"$version\"" "ProductName\", \"Wavelark\"" \
             "OriginalFilename\", \"Wavelark.dll\"" "FileDescription\", L\"Wavelark MP4 "; do
  expect "version resource: \"$value" grep -qF "VALUE \"$value" <<<"$resource"
done

readme=$top/README.txt
expect "the read-me starts with a UTF-8 byte-order mark" test "$(head -c 3 "$readme" | od -An -tx1 | tr -d ' ')" = efbbbf
expect "the read-me is UTF-8 with Windows line ends on every line" \
  bash -c "iconv -f UTF-8 -t UTF-8 '$readme' >/dev/null && ! grep -qv \$'\r\$' '$readme'"
expect "the read-me's title names version $version" bash -c "head -n 1 '$readme' | grep -qF 'Wavelark $version'"
expect "the read-me names the version in Japanese and in English" \
  bash -c "[ \$(tr -d '\r' <'$readme' | grep -cxF '$version') -eq 2 ]"
for word in "インストール" "アンインストール" "Wavelark.ini" "Install" "Remove" "Where the settings live" \
            "Media Feature Pack" "The settings window" "目標サイズ(MB) (file size / target size in MB)"; do
  expect "the read-me has \"$word\"" grep -qF "$word" "$readme"
done

# -- the DEB
deb=$dist/$deb_name
field() { dpkg-deb -f "$deb" "$1"; }
expect "DEB: package wavelark" test "$(field Package)" = wavelark
expect "DEB: version $version" test "$(field Version)" = "$version"
expect "DEB: architecture amd64" test "$(field Architecture)" = amd64
# The libraries the two binaries link; libswscale comes with libavfilter, which uses it.
for library in libavcodec libavformat libavfilter libswresample libc6 libstdc++6; do
  expect "DEB: depends on $library" grep -q "$library" <<<"$(field Depends)"
done
files=$(dpkg-deb -c "$deb" | awk '$1 !~ /^d/ {print $NF}' | sort | tr '\n' ' ')
expected_files="./usr/bin/wavelark-export ./usr/lib/wavelark/Wavelark.so"
expected_files+=" ./usr/share/bash-completion/completions/wavelark-export"
expected_files+=" ./usr/share/doc/wavelark/CHANGELOG.md.gz ./usr/share/doc/wavelark/changelog.gz"
expected_files+=" ./usr/share/doc/wavelark/copyright ./usr/share/man/man1/wavelark-export.1.gz "
expect "DEB: files are the program, the plug-in, its manual page, completion and documents (got: $files)" \
  test "$files" = "$expected_files"
# Warnings (the ldconfig call CPack adds for a library under /usr/lib) are shown, not failed.
lintian_log=$scratch/lintian.log
lintian --no-tag-display-limit "$deb" >"$lintian_log" 2>&1
grep -E '^[EW]:' "$lintian_log"
expect "DEB: lintian finds no error" bash -c "! grep -q '^E:' '$lintian_log'"
expect "DEB: its dependencies resolve here" apt-get install --simulate -qq "$deb" >/dev/null
expect "DEB: its Debian change log begins with the snapshot" \
  test "$(dpkg-deb --fsys-tarfile "$deb" | tar -xO ./usr/share/doc/wavelark/changelog.gz | zcat | head -n 1)" \
  = "wavelark ($version) UNRELEASED; urgency=medium"

# -- a release after the snapshot, in the build folders the snapshot configured, is named
# plainly (here with a change log that lets it be cut)
printf '# Changes\n\n## %s (2026-12-24)\n' "$release_version" >"$scratch/released.md"
released=$scratch/released
if WAVELARK_CHANGELOG="$scratch/released.md" bash "$tree/scripts/release.sh" "$released" >"$scratch/released.log" 2>&1; then
  expect "the release is named $release_version" test "$(cd "$released" && ls | sort | tr '\n' ' ')" \
    = "SHA256SUMS Wavelark-$release_version-win64.zip wavelark_${release_version}_amd64.deb "
  expect "the release's DEB is version $release_version" \
    test "$(dpkg-deb -f "$released/wavelark_${release_version}_amd64.deb" Version 2>&1)" = "$release_version"
  unzip -p "$released/Wavelark-$release_version-win64.zip" '*/Wavelark.dll' >"$scratch/released.dll"
  resource=$(x86_64-w64-mingw32-windres -i "$scratch/released.dll" -O rc 2>&1)
  expect "the release's DLL is $major.$minor.$patch.0, named $release_version" \
    bash -c 'grep -q "FILEVERSION $2, $3, $4, 0$" <<<"$1" && grep -qF "VALUE \"ProductVersion\", \"$5\"" <<<"$1"' \
    _ "$resource" "$major" "$minor" "$patch" "$release_version"
  expect "the release's wavelark-export --version says $release_version" \
    test "$("$tree/build/linux/plugin/wavelark-export" --version)" = "wavelark-export $release_version"
else
  tail -n 40 "$scratch/released.log"
  check no "scripts/release.sh makes a release after the snapshot"
fi

if [ "$(id -u)" -eq 0 ] && ! dpkg-query -W wavelark >/dev/null 2>&1; then
  system_install=yes
  root=
  echo "installing with apt-get"
  expect "apt-get installs the DEB" \
    bash -c "DEBIAN_FRONTEND=noninteractive apt-get install -y -qq -o DPkg::Lock::Timeout=120 '$deb' >'$scratch/apt.log' 2>&1 || { cat '$scratch/apt.log'; false; }"
else
  root=$scratch/root
  echo "unpacking into a scratch root"
  expect "the DEB unpacks into a scratch root" dpkg-deb -x "$deb" "$root"
fi
program=$root/usr/bin/wavelark-export
installed=$root/usr/lib/wavelark/Wavelark.so
expect "the installed Wavelark.so exports only GetOutputPluginTable" \
  test "$(nm -D --defined-only "$installed" | awk '{print $NF}')" = GetOutputPluginTable
expect "the installed files carry no debug information" \
  bash -c "file -L '$program' '$installed' | grep -c ', stripped' | grep -qx 2"

# What the install holds, to see afterwards that no run wrote into it.
install_state() {
  find "$root/usr/bin/wavelark-export" "$root/usr/lib/wavelark" "$root/usr/share/doc/wavelark" \
    -printf '%p %y %m %s %T@\n' | sort
  sha256sum "$program" "$installed"
}
before=$(install_state)

# as USER HOME XDG COMMAND...: runs the command as that user with that home and, when XDG
# is not empty, that XDG_DATA_HOME. Ordinary users when run as root; else the same user
# with homes of its own, which is what separates users' settings.
uid_a=65534
uid_b=65533
as() {
  local uid=$1 home=$2 xdg=$3
  shift 3
  local env=(env -i PATH=/usr/bin:/bin HOME="$home" LANG=C.UTF-8)
  [ -n "$xdg" ] && env+=(XDG_DATA_HOME="$xdg")
  if [ "$(id -u)" -eq 0 ]; then
    setpriv --reuid="$uid" --regid="$uid" --clear-groups -- "${env[@]}" "$@"
  else
    "${env[@]}" "$@"
  fi
}
make_home() {
  mkdir -p "$1"
  [ "$(id -u)" -eq 0 ] && chown "$2:$2" "$1"
}
frames() {
  ffprobe -v error -count_frames -select_streams v:0 -show_entries stream=nb_read_frames -of csv=p=0 "$1" 2>/dev/null
}
home_a=$scratch/home-a
home_b=$scratch/home-b
make_home "$home_a" "$uid_a"
make_home "$home_b" "$uid_b"
short=(--size 320x240 --frames 15)

manual=$(man -l "$root/usr/share/man/man1/wavelark-export.1.gz" 2>/dev/null)
expect "the installed manual page names the program and its options" \
  bash -c 'grep -q "wavelark-export - export an MP4 file" <<<"$1" && grep -q -- "--input" <<<"$1"' _ "$manual"
if [ -z "$root" ]; then
  expect "man wavelark-export finds the installed page" bash -c "man -w wavelark-export | grep -q /usr/share/man/man1/wavelark-export.1.gz"
  # bash-completion loads a command's completion when it is first asked for.
  expect "bash completes wavelark-export's options" \
    bash -ic 'source /usr/share/bash-completion/bash_completion; _completion_loader wavelark-export; complete -p wavelark-export' \
    >/dev/null 2>&1
fi
expect "the installed --version says $version" test "$(as $uid_a "$home_a" "" "$program" --version)" = "wavelark-export $version"

# User A, XDG_DATA_HOME unset: the plug-in comes through ~/.local/share/wavelark.
user_folder_a=$home_a/.local/share/wavelark
run_a=$(as $uid_a "$home_a" "" "$program" "${short[@]}" --set VideoQuality=42 -o "$home_a/first.mp4" 2>&1)
status=$?
echo "$run_a" >"$scratch/run_a.log"
expect "user A: a short export exits with 0" test "$status" -eq 0
expect "user A: the plug-in loads through ~/.local/share/wavelark" \
  grep -qxF "plug-in   $user_folder_a/Wavelark.so" <<<"$run_a"
expect "user A: the link points at the installed library" test "$(readlink "$user_folder_a/Wavelark.so")" = "$installed"
expect "user A: --set took effect" grep -qxF "settings  画質:42 音声:128kbps" <<<"$run_a"
expect "user A: the file decodes to its 15 frames" test "$(frames "$home_a/first.mp4")" = 15
expect "user A: the settings file is in the user's folder" grep -qs "VideoQuality=42" "$user_folder_a/Wavelark.ini"
run_a=$(as $uid_a "$home_a" "" "$program" "${short[@]}" -o "$home_a/second.mp4" 2>&1)
expect "user A: the setting persists for the next run" grep -qxF "settings  画質:42 音声:128kbps" <<<"$run_a"

# User B, with XDG_DATA_HOME: its own folder, the defaults, nothing of A's.
run_b=$(as $uid_b "$home_b" "$home_b/data" "$program" "${short[@]}" -o "$home_b/b.mp4" 2>&1)
status=$?
echo "$run_b" >"$scratch/run_b.log"
expect "user B: a short export exits with 0" test "$status" -eq 0
expect "user B: the plug-in loads through \$XDG_DATA_HOME/wavelark" \
  grep -qxF "plug-in   $home_b/data/wavelark/Wavelark.so" <<<"$run_b"
expect "user B: the defaults, not user A's setting" grep -qxF "settings  画質:80 音声:128kbps" <<<"$run_b"
expect "user B: the file decodes to its 15 frames" test "$(frames "$home_b/b.mp4")" = 15

# --plugin still picks another copy, whose settings stay beside it.
mkdir -p "$home_a/mine"
cp "$installed" "$home_a/mine/Wavelark.so"
[ "$(id -u)" -eq 0 ] && chown -R "$uid_a:$uid_a" "$home_a/mine"
run_mine=$(as $uid_a "$home_a" "" "$program" "${short[@]}" --plugin "$home_a/mine/Wavelark.so" \
  --set VideoQuality=33 -o "$home_a/mine.mp4" 2>&1)
expect "--plugin: that copy is loaded" grep -qxF "plug-in   $home_a/mine/Wavelark.so" <<<"$run_mine"
expect "--plugin: its settings are beside it" grep -qs "VideoQuality=33" "$home_a/mine/Wavelark.ini"
expect "--plugin: the user's own settings are untouched" grep -qs "VideoQuality=42" "$user_folder_a/Wavelark.ini"

expect "nothing was written under the install" test "$(install_state)" = "$before"
[ -n "$root" ] || expect "no settings file beside the installed plug-in" test ! -e /usr/lib/wavelark/Wavelark.ini

# -- removal
if [ "$system_install" = yes ]; then
  expect "apt-get purge removes the package" apt-get purge -y -qq -o DPkg::Lock::Timeout=120 wavelark >/dev/null 2>&1
  system_install=no
  expect "the removal leaves none of its files" \
    bash -c "[ ! -e /usr/bin/wavelark-export ] && [ ! -e /usr/lib/wavelark ] && [ ! -e /usr/share/doc/wavelark ]"
else
  rm -rf "$root"
  expect "the scratch root is removed" test ! -e "$root"
fi
cd "$source_tree"
finish
