// The DLL's version resource, read back the way Windows' file properties read it.
#include <windows.h>

#include <cstdio>
#include <vector>

#include "abi/wavelark_version.h"
#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"

namespace {

// The value at a VerQueryValueW path as text, or "(none)" when the block lacks it.
std::wstring StringValue(std::vector<unsigned char>& block, const std::wstring& path) {
  void* value = nullptr;
  UINT length = 0;
  // VerQueryValueW hands back a pointer into block, not a copy, so the text is copied out on
  // return. A missing or empty value becomes "(none)", which lets the caller's comparison report
  // it instead of reading through null.
  if (!VerQueryValueW(block.data(), path.c_str(), &value, &length) || value == nullptr || length == 0) return L"(none)";
  return static_cast<const wchar_t*>(value);
}

// Widens one char at a time with no code page conversion, so it holds for ASCII only.
std::wstring Wide(const char* ascii) {
  std::wstring text;
  for (const char* c = ascii; *c != '\0'; ++c) text += static_cast<wchar_t>(*c);
  return text;
}

}  // namespace

// Each stage needs the one before it: the size, the block, the fixed part, then the translation
// that names the string table. A stage that yields nothing to read ends the run early.
void RunVersionChecks(const SuitePaths& paths) {
  DWORD ignored = 0;
  const DWORD size = GetFileVersionInfoSizeW(paths.dll.c_str(), &ignored);
  Check(size > 0, "the DLL carries a version resource");
  if (size == 0) return;
  // fixed and translation below point into this buffer, so it must neither be resized nor go away
  // while they are in use.
  std::vector<unsigned char> block(size);
  Check(GetFileVersionInfoW(paths.dll.c_str(), 0, size, block.data()) != 0, "GetFileVersionInfoW reads it");

  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT fixedLength = 0;
  Check(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) && fixed != nullptr &&
            fixedLength >= sizeof *fixed,
        "the fixed part is there");
  if (fixed == nullptr) return;
  CheckNumber(fixed->dwSignature, 0xFEEF04BD, "the fixed part's signature");
  // Each half packs two 16-bit numbers, the first in the upper bits: 1 and 2 give 0x00010002. A
  // part above 65535 would spill into its neighbour.
  const DWORD high = (WAVELARK_VERSION_MAJOR << 16) | WAVELARK_VERSION_MINOR;
  const DWORD low = (WAVELARK_VERSION_PATCH << 16) | WAVELARK_VERSION_BUILD;
  CheckNumber(fixed->dwFileVersionMS, high, "file version, major and minor");
  CheckNumber(fixed->dwFileVersionLS, low, "file version, patch and build");
  CheckNumber(fixed->dwProductVersionMS, high, "product version, major and minor");
  CheckNumber(fixed->dwProductVersionLS, low, "product version, patch and build");
  CheckNumber(fixed->dwFileType, VFT_DLL, "file type");

  // The strings sit under the first language and code page the translation list names,
  // which is where the file's properties look.
  WORD* translation = nullptr;
  UINT translationLength = 0;
  // The length counts bytes, and one entry is a language WORD followed by a code page WORD, so at
  // least 4 are needed.
  Check(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translation),
                       &translationLength) &&
            translation != nullptr && translationLength >= 2 * sizeof(WORD),
        "a translation list");
  if (translation == nullptr) return;
  CheckNumber(translation[0], 0x0411, "language: Japanese");
  CheckNumber(translation[1], 1200, "code page: UTF-16");
  wchar_t prefix[64];
  // Four hex digits each, zero-padded: 0x0411 and 1200 (0x04b0) give \StringFileInfo\041104b0\, 25
  // characters, well within the buffer.
  std::swprintf(prefix, 64, L"\\StringFileInfo\\%04x%04x\\", translation[0], translation[1]);
  const std::wstring strings = prefix;

  const std::wstring version = Wide(WAVELARK_VERSION_TEXT);
  CheckText(StringValue(block, strings + L"FileVersion"), version, "FileVersion");
  CheckText(StringValue(block, strings + L"ProductVersion"), version, "ProductVersion");
  CheckText(StringValue(block, strings + L"ProductName"), L"Wavelark", "ProductName");
  CheckText(StringValue(block, strings + L"FileDescription"), L"Wavelark MP4 出力プラグイン (H.264/AAC)",
            "FileDescription");
  CheckText(StringValue(block, strings + L"OriginalFilename"), L"Wavelark.dll", "OriginalFilename");
}
