// Drives the INI reader and editor and the number readings with arbitrary bytes.
// Beyond what the sanitizers catch it checks: serialising a parsed file is stable; every
// key a line walk finds is what FindIniValue finds; an edit changes one line, keeps the
// rest and reads back; the readings of number text match the C library's in the C locale.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "platform/linux/kernel32/ini_document.h"
#include "settings/number_text.h"
#include "standin/utf16_conversion.h"

namespace {

void Require(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "ini_fuzzer: %s\n", what);
  std::abort();
}

std::u16string Fold(std::u16string_view name) {
  std::u16string folded(name);
  for (char16_t& c : folded)
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c + 32);
  return folded;
}

void CheckSerialisingIsStable(const standin::IniDocument& document) {
  const std::string once = standin::SerializeIni(document);
  const standin::IniDocument again = standin::ParseIni(once);
  Require(again.encoding == document.encoding, "encoding changed on a round trip");
  Require(again.lines.size() == document.lines.size(), "line count changed on a round trip");
  for (size_t i = 0; i < document.lines.size(); ++i)
    Require(again.lines[i].raw == document.lines[i].raw && again.lines[i].end == document.lines[i].end,
            "a line changed on a round trip");
  Require(standin::SerializeIni(again) == once, "serialising twice differs");
}

// The value of the first key of each name in the first section of each name.
std::map<std::pair<std::u16string, std::u16string>, std::u16string> WalkKeys(const standin::IniDocument& document) {
  std::map<std::pair<std::u16string, std::u16string>, std::u16string> first;
  std::set<std::u16string> sectionsSeen;
  bool inFirstOfName = false;
  std::u16string section;
  for (const standin::IniLine& line : document.lines) {
    const standin::IniEntry entry = standin::ClassifyIniLine(line.text);
    if (entry.kind == standin::IniEntry::kSection) {
      section = Fold(entry.name);
      inFirstOfName = sectionsSeen.insert(section).second;
    } else if (entry.kind == standin::IniEntry::kKey && inFirstOfName) {
      first.try_emplace({section, Fold(entry.name)}, std::u16string(entry.value));
    }
  }
  return first;
}

// The scan handed the bytes in pieces of lengths taken from the bytes themselves.
std::optional<std::u16string> ScanInPieces(std::string_view bytes, std::u16string_view section,
                                           std::u16string_view key) {
  standin::IniValueScan scan(section, key);
  for (size_t at = 0, k = 0; at < bytes.size(); ++k) {
    const size_t length =
        std::min<size_t>(bytes.size() - at, 1 + static_cast<unsigned char>(bytes[k % bytes.size()]) % 7);
    if (scan.Take(bytes.substr(at, length))) break;
    at += length;
  }
  return scan.Finish();
}

void CheckLookUps(std::string_view bytes, const standin::IniDocument& document) {
  for (const auto& [names, value] : WalkKeys(document)) {
    const auto found = standin::FindIniValue(bytes, names.first, names.second);
    Require(found && *found == value, "FindIniValue differs from the line walk");
    Require(ScanInPieces(bytes, names.first, names.second) == found, "a look-up in pieces differs from one whole");
    (void)standin::ReadProfileInt(value, 7);
    (void)ReadDouble(WideView(reinterpret_cast<const WCHAR*>(value.data()), value.size()));
  }
}

// A name the format can hold: no blanks at its ends, no '=', ']', '[' or line ends.
std::u16string CleanName(std::string_view seed, const char16_t* fallback) {
  std::u16string name;
  for (const char c : seed.substr(0, 8))
    name += u"abcdefghijKLMNOPQRST0123456789_."[static_cast<unsigned char>(c) % 32];
  return name.empty() ? fallback : name;
}

void CheckEdit(const standin::IniDocument& before, std::string_view seed) {
  standin::IniDocument document = before;
  const std::u16string section = CleanName(seed, u"Settings");
  const std::u16string key = CleanName(seed.substr(std::min<size_t>(seed.size(), 8)), u"VideoQuality");
  const std::u16string value = u"v" + std::u16string(section) + u"1";
  standin::SetIniValue(document, section, key, value);

  const std::string written = standin::SerializeIni(document);
  const standin::IniDocument reread = standin::ParseIni(written);
  const auto found = standin::FindIniValue(written, section, key);
  Require(found && *found == value, "an edited value does not read back");

  const auto& oldLines = before.lines;
  const auto& newLines = reread.lines;
  Require(newLines.size() >= oldLines.size() && newLines.size() <= oldLines.size() + 2, "an edit added too many lines");
  size_t prefix = 0;
  while (prefix < oldLines.size() && prefix < newLines.size() && oldLines[prefix].raw == newLines[prefix].raw) ++prefix;
  size_t suffix = 0;
  while (suffix < oldLines.size() - prefix && suffix < newLines.size() - prefix &&
         oldLines[oldLines.size() - 1 - suffix].raw == newLines[newLines.size() - 1 - suffix].raw)
    ++suffix;
  const size_t replaced = newLines.size() == oldLines.size() ? 1 : 0;
  Require(prefix + suffix + replaced >= oldLines.size(), "an edit changed a line it had no business with");

  // Another key in the same section leaves the first one's value alone.
  standin::SetIniValue(document, section, key + u"2", u"second");
  Require(standin::FindIniValue(standin::SerializeIni(document), section, key) == value,
          "a second key disturbed the first");
}

// The text the C library sees: ASCII kept, other units as a byte no number contains,
// and a NUL unit ends it as it would end a C string.
std::string CLibraryText(std::u16string_view text) {
  std::string narrow;
  for (const char16_t unit : text) {
    if (unit == 0) break;
    narrow += unit < 0x80 ? static_cast<char>(unit) : '\x01';
  }
  return narrow;
}

void CheckNumberReadings(std::string_view bytes) {
  const std::u16string text = standin::FromUtf8(bytes);
  const WideView wide(reinterpret_cast<const WCHAR*>(text.data()), text.size());
  const std::string narrow = CLibraryText(text);

  const long long wide64 = std::strtoll(narrow.c_str(), nullptr, 10);
  const long long expectedInt = std::max<long long>(std::numeric_limits<int32_t>::min(),
                                                    std::min<long long>(std::numeric_limits<int32_t>::max(), wide64));
  Require(ReadInt(wide) == expectedInt, "ReadInt differs from strtol");

  const double read = ReadDouble(wide);
  const double expected = std::strtod(narrow.c_str(), nullptr);
  if (std::isnan(expected)) {
    Require(std::isnan(read) && std::signbit(read) == std::signbit(expected), "ReadDouble differs from strtod on NaN");
  } else {
    Require(std::memcmp(&read, &expected, sizeof read) == 0, "ReadDouble differs from strtod");
  }

  char printed[400];
  std::snprintf(printed, sizeof printed, "%f", read);
  Require(FixedText(read) == WideText(printed, printed + std::strlen(printed)), "FixedText differs from %f");
  const auto whole = static_cast<int32_t>(ReadInt(wide));
  std::snprintf(printed, sizeof printed, "%d", whole);
  Require(DecimalText(whole) == WideText(printed, printed + std::strlen(printed)), "DecimalText differs from %d");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  const standin::IniDocument document = standin::ParseIni(bytes);
  CheckSerialisingIsStable(document);
  CheckLookUps(bytes, document);
  CheckEdit(document, bytes);
  CheckNumberReadings(bytes);
  return 0;
}
