#!/usr/bin/env bash
# check_dll_tables.sh DLL [OBJDUMP]: reads the DLL's tables: a 64-bit DLL, exactly one
# export, GetOutputPluginTable by its plain name, imports from Windows system DLLs only
# (the C++ runtime, libgcc and winpthread are linked in, not imported), and COM's start
# and end from ole32, which the export calls around Media Foundation.
set -uo pipefail
dll=$1
objdump=${2:-x86_64-w64-mingw32-objdump}
passed=0
failed=0
check() {
  if [ "$1" = ok ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "FAILED: $2"; fi
}

if ! dump=$("$objdump" -p "$dll" 2>&1); then
  echo "$dump"
  check no "objdump -p $dll"
  echo "$passed passed, $failed failed"
  exit 1
fi

grep -q 'file format pei-x86-64' <<<"$dump" && r=ok || r=no
check $r "a PE32+ image for x86-64"
sed -n '/^Characteristics/,/^$/p' <<<"$dump" | grep -qw DLL && r=ok || r=no
check $r "the image is a DLL"

# The export names follow the "[Ordinal/Name Pointer] Table" line, one "[ n] name" each.
exports=$(sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' <<<"$dump" | sed -nE 's/^\s*\[\s*[0-9]+\]\s+(\S+).*/\1/p')
echo "exports: $(tr '\n' ' ' <<<"$exports")"
[ "$exports" = GetOutputPluginTable ] && r=ok || r=no
check $r "exactly one export, GetOutputPluginTable (got: $(tr '\n' ' ' <<<"$exports"))"

imports=$(sed -nE 's/^\s*DLL Name: (\S+)/\1/p' <<<"$dump")
echo "imports: $(tr '\n' ' ' <<<"$imports")"
[ -n "$imports" ] && r=ok || r=no
check $r "an import table"
system='^(kernel32|user32|gdi32|comctl32|ole32|oleaut32|advapi32|mfplat|mfreadwrite|msvcrt|ucrtbase|api-ms-win-[a-z0-9-]+)\.dll$'
while read -r name; do
  [ -n "$name" ] || continue
  grep -qiE "$system" <<<"$name" && r=ok || r=no
  check $r "$name is a Windows system DLL"
done <<<"$imports"
grep -qiE 'libstdc|libgcc|winpthread' <<<"$imports" && r=no || r=ok
check $r "no C++ runtime, libgcc or winpthread DLL"

# The functions imported from one DLL follow its "DLL Name:" line, "vma hint name" each.
ole32=$(sed -n '/DLL Name: ole32\.dll/I,/^\s*$/p' <<<"$dump" | awk 'NR > 2 { print $3 }')
for function in CoInitializeEx CoUninitialize; do
  grep -qx "$function" <<<"$ole32" && r=ok || r=no
  check $r "$function imported from ole32.dll (got: $(tr '\n' ' ' <<<"$ole32"))"
done

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
