// The private profile functions of the stand-in kernel32: the INI rules live in
// ini_document, the disk work in ini_file; here are the Win32 contracts around them.
#include <algorithm>
#include <optional>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/kernel32/ini_document.h"
#include "platform/linux/kernel32/ini_file.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

namespace {

std::u16string_view View(LPCWSTR text) { return text ? std::u16string_view(text) : std::u16string_view(); }

std::string Describe(LPCWSTR section, LPCWSTR key, const std::string& middle, LPCWSTR fileName) {
  std::string details = standin::ToUtf8(View(section)) + "," + standin::ToUtf8(View(key));
  if (!middle.empty()) details += "," + middle;
  return details + "," + standin::ToUtf8(View(fileName));
}

// The key's value, or nothing when the file, the section or the key is missing or the
// file cannot be read.
std::optional<std::u16string> LookUp(LPCWSTR section, LPCWSTR key, LPCWSTR fileName) {
  if (!section || !key || !fileName) return std::nullopt;
  standin::IniValueScan scan(section, key);
  const auto take = [&scan](std::string_view piece) { return !scan.Take(piece); };
  if (standin::ReadIniFileInPieces(standin::ToLinuxPath(fileName), take) != standin::IniFileRead::kRead)
    return std::nullopt;
  return scan.Finish();
}

}  // namespace

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName) {
  const HRESULT gate = standin::EnterOperationWith(
      "GetPrivateProfileIntW", [&] { return Describe(section, key, std::to_string(defaultValue), fileName); });
  const auto fallback = static_cast<UINT>(defaultValue);
  // An injected failure reads as a file that cannot be read.
  if (FAILED(gate)) return fallback;
  const auto value = LookUp(section, key, fileName);
  return value ? standin::ReadProfileInt(*value, fallback) : fallback;
}

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR returned, DWORD size,
                               LPCWSTR fileName) {
  const HRESULT gate = standin::EnterOperationWith("GetPrivateProfileStringW", [&] {
    return Describe(section, key, standin::ToUtf8(View(defaultValue)), fileName);
  });
  if (!returned || size == 0) return 0;
  std::optional<std::u16string> value;
  // An injected failure reads as a file that cannot be read: the default comes back.
  if (SUCCEEDED(gate)) value = LookUp(section, key, fileName);
  const std::u16string text = value ? *value : std::u16string(View(defaultValue));
  const DWORD length = static_cast<DWORD>(std::min<size_t>(text.size(), size - 1));
  std::copy_n(text.data(), length, returned);
  returned[length] = 0;
  return length;
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName) {
  const HRESULT gate = standin::EnterOperationWith(
      "WritePrivateProfileStringW", [&] { return Describe(section, key, standin::ToUtf8(View(value)), fileName); });
  // An injected failure is a write that did not happen: the file stays untouched.
  if (FAILED(gate) || !section || !key || !value || !fileName) return FALSE;
  const std::string path = standin::ToLinuxPath(fileName);
  std::string bytes;
  // A file that is there but cannot be read is never replaced, or its other lines would be lost.
  if (standin::ReadIniFile(path, bytes) == standin::IniFileRead::kFailed) return FALSE;
  standin::IniDocument document = standin::ParseIni(bytes);
  standin::SetIniValue(document, section, key, value);
  return standin::ReplaceIniFile(path, standin::SerializeIni(document)) ? TRUE : FALSE;
}
