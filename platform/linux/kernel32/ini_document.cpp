#include "platform/linux/kernel32/ini_document.h"

#include <cstddef>

#include "platform/linux/common/utf16.h"

namespace standin {
namespace {

constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeBom = "\xFF\xFE";

bool IsIniBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == 0x1A; }

std::u16string_view Trim(std::u16string_view text) {
  while (!text.empty() && IsIniBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsIniBlank(text.back())) text.remove_suffix(1);
  return text;
}

char16_t FoldAscii(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string Encode(std::u16string_view text, IniEncoding encoding) {
  if (encoding != IniEncoding::Utf16Le) return ToUtf8(text);
  std::string bytes;
  bytes.reserve(text.size() * 2);
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

IniLine MakeLine(std::u16string text, IniEncoding encoding) {
  std::string raw = Encode(text, encoding);
  return IniLine{std::move(text), std::move(raw)};
}

// Splits on CR, LF and CRLF. `Unit` is char for UTF-8 bytes, char16_t for UTF-16 units.
template <class Unit, class Emit>
void SplitLines(std::basic_string_view<Unit> text, Emit&& emit) {
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] == Unit('\r') || text[i] == Unit('\n')) {
      emit(text.substr(start, i - start));
      i += (text[i] == Unit('\r') && i + 1 < text.size() && text[i + 1] == Unit('\n')) ? 2 : 1;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) emit(text.substr(start));
}

// Indices of the first section named `section`: its header line, and one past its last line.
struct SectionSpan {
  size_t header;
  size_t end;
};

std::optional<SectionSpan> FindSection(const IniDocument& document, std::u16string_view section) {
  const auto& lines = document.lines;
  for (size_t i = 0; i < lines.size(); ++i) {
    const IniEntry entry = ClassifyIniLine(lines[i].text);
    if (entry.kind != IniEntry::kSection || !SameName(entry.name, section)) continue;
    size_t end = i + 1;
    while (end < lines.size() && ClassifyIniLine(lines[end].text).kind != IniEntry::kSection) ++end;
    return SectionSpan{i, end};
  }
  return std::nullopt;
}

std::optional<size_t> FindKeyLine(const IniDocument& document, SectionSpan span, std::u16string_view key) {
  for (size_t i = span.header + 1; i < span.end; ++i) {
    const IniEntry entry = ClassifyIniLine(document.lines[i].text);
    if (entry.kind == IniEntry::kKey && SameName(entry.name, key)) return i;
  }
  return std::nullopt;
}

int HexDigitValue(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

}  // namespace

IniEntry ClassifyIniLine(std::u16string_view line) {
  const std::u16string_view trimmed = Trim(line);
  if (!trimmed.empty() && trimmed.front() == u'[') {
    // Without its ']' the line is nothing, and the keys below stay in the section above.
    const size_t close = trimmed.find(u']');
    if (close == std::u16string_view::npos) return IniEntry{};
    return IniEntry{IniEntry::kSection, Trim(trimmed.substr(1, close - 1)), {}};
  }
  const size_t equals = trimmed.find(u'=');
  if (equals == std::u16string_view::npos) return IniEntry{};
  const std::u16string_view name = Trim(trimmed.substr(0, equals));
  if (name.empty()) return IniEntry{};
  std::u16string_view value = Trim(trimmed.substr(equals + 1));
  if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
    value = value.substr(1, value.size() - 2);
  return IniEntry{IniEntry::kKey, name, value};
}

IniDocument ParseIni(std::string_view fileBytes) {
  IniDocument document;
  if (fileBytes.starts_with(kUtf16LeBom)) {
    document.encoding = IniEncoding::Utf16Le;
    const std::string_view body = fileBytes.substr(kUtf16LeBom.size());
    std::u16string units(body.size() / 2, u'\0');
    for (size_t i = 0; i < units.size(); ++i)
      units[i] = static_cast<char16_t>(static_cast<unsigned char>(body[2 * i]) |
                                       (static_cast<unsigned char>(body[2 * i + 1]) << 8));
    SplitLines<char16_t>(units, [&](std::u16string_view line) {
      document.lines.push_back(MakeLine(std::u16string(line), IniEncoding::Utf16Le));
    });
    return document;
  }
  if (fileBytes.starts_with(kUtf8Bom)) {
    document.encoding = IniEncoding::Utf8Bom;
    fileBytes.remove_prefix(kUtf8Bom.size());
  }
  // CR and LF bytes never occur inside a UTF-8 sequence, so lines split before decoding.
  SplitLines<char>(fileBytes, [&](std::string_view line) {
    document.lines.push_back(IniLine{FromUtf8(line), std::string(line)});
  });
  return document;
}

std::string SerializeIni(const IniDocument& document) {
  std::string bytes;
  if (document.encoding == IniEncoding::Utf8Bom) bytes = kUtf8Bom;
  if (document.encoding == IniEncoding::Utf16Le) bytes = kUtf16LeBom;
  const std::string lineEnd = Encode(u"\r\n", document.encoding);
  for (const IniLine& line : document.lines) {
    bytes += line.raw;
    bytes += lineEnd;
  }
  return bytes;
}

std::optional<std::u16string> FindIniValue(const IniDocument& document, std::u16string_view section,
                                           std::u16string_view key) {
  const auto span = FindSection(document, section);
  if (!span) return std::nullopt;
  const auto line = FindKeyLine(document, *span, key);
  if (!line) return std::nullopt;
  return std::u16string(ClassifyIniLine(document.lines[*line].text).value);
}

void SetIniValue(IniDocument& document, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) {
  auto& lines = document.lines;
  const auto span = FindSection(document, section);
  if (!span) {
    lines.push_back(MakeLine(u"[" + std::u16string(section) + u"]", document.encoding));
    lines.push_back(MakeLine(std::u16string(key) + u"=" + std::u16string(value), document.encoding));
    return;
  }
  if (const auto line = FindKeyLine(document, *span, key)) {
    const std::u16string spelling(ClassifyIniLine(lines[*line].text).name);
    lines[*line] = MakeLine(spelling + u"=" + std::u16string(value), document.encoding);
    return;
  }
  size_t after = span->end;
  while (after > span->header + 1 && Trim(lines[after - 1].text).empty()) --after;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after),
               MakeLine(std::u16string(key) + u"=" + std::u16string(value), document.encoding));
}

uint32_t ReadProfileInt(std::u16string_view value, uint32_t defaultValue) {
  value = value.substr(0, 29);
  if (value.empty()) return defaultValue;
  size_t i = 0;
  while (i < value.size() && (value[i] == u' ' || (value[i] >= u'\t' && value[i] <= u'\r'))) ++i;
  bool negative = false;
  if (i < value.size() && (value[i] == u'-' || value[i] == u'+')) negative = value[i++] == u'-';
  uint32_t base = 10;
  if (i + 1 < value.size() && value[i] == u'0' && value[i + 1] == u'x') {
    base = 16;
    i += 2;
  }
  uint32_t number = 0;  // wraps: only the low 32 bits are kept
  for (; i < value.size(); ++i) {
    const int digit = HexDigitValue(value[i]);
    if (digit < 0 || static_cast<uint32_t>(digit) >= base) break;
    number = number * base + static_cast<uint32_t>(digit);
  }
  return negative ? 0u - number : number;
}

}  // namespace standin
