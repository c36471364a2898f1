#include "platform/linux/kernel32/ini_document.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

#include "standin/utf16_conversion.h"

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

IniLine MakeLine(std::u16string text, IniEncoding encoding, std::string end) {
  std::string raw = Encode(text, encoding);
  return IniLine{std::move(text), std::move(raw), std::move(end)};
}

// The line end that lines the document gains get: the first one the file has, CRLF in a
// file that has none.
std::string LineEndOf(const IniDocument& document) {
  for (const IniLine& line : document.lines)
    if (!line.end.empty()) return line.end;
  return Encode(u"\r\n", document.encoding);
}

// Splits on CR, LF and CRLF, handing each line with its end to `emit`, which returns
// false to stop. Returns how many units were split off, npos when `emit` stopped. Short
// of the `whole` text, the units after the last line end are not a line yet, nor is a
// CR at the very end (the LF of a CRLF may follow); in the whole text the last line may
// have no end. `Unit` is char for UTF-8 bytes, char16_t for UTF-16 units.
template <class Unit, class Emit>
size_t SplitLines(std::basic_string_view<Unit> text, bool whole, Emit&& emit) {
  using View = std::basic_string_view<Unit>;
  size_t start = 0;
  size_t lf = text.find(Unit('\n'));
  size_t cr = text.find(Unit('\r'));
  while (start < text.size()) {
    if (lf < start) lf = text.find(Unit('\n'), start);
    if (cr < start) cr = text.find(Unit('\r'), start);
    const size_t at = std::min(lf, cr);
    if (at == View::npos) break;
    size_t endLength = 1;
    if (at == cr && at + 1 == text.size() && !whole) break;
    if (at == cr && at + 1 < text.size() && text[at + 1] == Unit('\n')) endLength = 2;
    if (!emit(text.substr(start, at - start), text.substr(at, endLength))) return View::npos;
    start = at + endLength;
  }
  if (!whole || start == text.size()) return start;
  return emit(text.substr(start), View()) ? text.size() : View::npos;
}

std::u16string DecodeUtf16Le(std::string_view body) {
  std::u16string units(body.size() / 2, u'\0');
  for (size_t i = 0; i < units.size(); ++i)
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(body[2 * i]) |
                                     (static_cast<unsigned char>(body[2 * i + 1]) << 8));
  return units;
}

template <class Unit>
bool StartsWithBracket(std::basic_string_view<Unit> line) {
  for (const Unit unit : line)
    if (!IsIniBlank(static_cast<char16_t>(static_cast<std::make_unsigned_t<Unit>>(unit)))) return unit == Unit('[');
  return false;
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
    const std::u16string units = DecodeUtf16Le(fileBytes.substr(kUtf16LeBom.size()));
    SplitLines<char16_t>(units, true, [&](std::u16string_view line, std::u16string_view end) {
      document.lines.push_back(MakeLine(std::u16string(line), IniEncoding::Utf16Le, Encode(end, IniEncoding::Utf16Le)));
      return true;
    });
    return document;
  }
  if (fileBytes.starts_with(kUtf8Bom)) {
    document.encoding = IniEncoding::Utf8Bom;
    fileBytes.remove_prefix(kUtf8Bom.size());
  }
  // CR and LF bytes never occur inside a UTF-8 sequence, so lines split before decoding.
  SplitLines<char>(fileBytes, true, [&](std::string_view line, std::string_view end) {
    document.lines.push_back(IniLine{FromUtf8(line), std::string(line), std::string(end)});
    return true;
  });
  return document;
}

std::string SerializeIni(const IniDocument& document) {
  std::string bytes;
  if (document.encoding == IniEncoding::Utf8Bom) bytes = kUtf8Bom;
  if (document.encoding == IniEncoding::Utf16Le) bytes = kUtf16LeBom;
  const std::string gainedEnd = LineEndOf(document);
  for (size_t i = 0; i < document.lines.size(); ++i) {
    const IniLine& line = document.lines[i];
    bytes += line.raw;
    // A last line without an end that is last no more gets one.
    bytes += line.end.empty() && i + 1 < document.lines.size() ? gainedEnd : line.end;
  }
  return bytes;
}

IniValueScan::IniValueScan(std::u16string_view section, std::u16string_view key) : section_(section), key_(key) {}

bool IniValueScan::Take(std::string_view bytes) {
  if (settled_) return true;
  held_.append(bytes);
  // Lines are looked for only when a piece brings a line end (or a byte of one, in
  // UTF-16), so a line that spans many pieces is searched once, not once a piece.
  const bool endsALine = std::memchr(bytes.data(), '\n', bytes.size()) || std::memchr(bytes.data(), '\r', bytes.size());
  if (encoding_ == Encoding::kUnknown || endsALine) TakeLines(false);
  return settled_;
}

std::optional<std::u16string> IniValueScan::Finish() {
  if (!settled_) TakeLines(true);
  return value_;
}

// Only section headers, and the key lines of the section looked for, are decoded.
bool IniValueScan::TakeLine(std::u16string_view line) {
  const IniEntry entry = ClassifyIniLine(line);
  if (entry.kind == IniEntry::kSection && !inSection_) {
    inSection_ = SameName(entry.name, section_);
    return true;
  }
  // The end of the first section of the name, or the key in it.
  if (entry.kind == IniEntry::kSection || (entry.kind == IniEntry::kKey && inSection_ && SameName(entry.name, key_))) {
    if (entry.kind == IniEntry::kKey) value_ = std::u16string(entry.value);
    settled_ = true;
    return false;
  }
  return true;
}

void IniValueScan::TakeLines(bool whole) {
  if (encoding_ == Encoding::kUnknown) {
    if (held_.size() < kUtf8Bom.size() && !whole) return;
    encoding_ = std::string_view(held_).starts_with(kUtf16LeBom) ? Encoding::kUtf16Le : Encoding::kUtf8;
    held_.erase(0, encoding_ == Encoding::kUtf16Le                 ? kUtf16LeBom.size()
                   : std::string_view(held_).starts_with(kUtf8Bom) ? kUtf8Bom.size()
                                                                   : 0);
  }
  size_t taken;
  if (encoding_ == Encoding::kUtf16Le) {
    const std::u16string units = DecodeUtf16Le(held_);
    taken = SplitLines<char16_t>(units, whole, [&](std::u16string_view line, std::u16string_view) {
      return !(StartsWithBracket(line) || (inSection_ && line.find(u'=') != line.npos)) || TakeLine(line);
    });
    if (taken != std::u16string_view::npos) taken *= 2;
  } else {
    taken = SplitLines<char>(held_, whole, [&](std::string_view line, std::string_view) {
      return !(StartsWithBracket(line) || (inSection_ && line.find('=') != line.npos)) || TakeLine(FromUtf8(line));
    });
  }
  if (whole) settled_ = true;
  if (settled_) {
    held_.clear();
    held_.shrink_to_fit();
  } else {
    held_.erase(0, taken);
  }
}

std::optional<std::u16string> FindIniValue(std::string_view fileBytes, std::u16string_view section,
                                           std::u16string_view key) {
  IniValueScan scan(section, key);
  scan.Take(fileBytes);
  return scan.Finish();
}

void SetIniValue(IniDocument& document, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value) {
  auto& lines = document.lines;
  const std::string end = LineEndOf(document);
  const auto span = FindSection(document, section);
  if (!span) {
    lines.push_back(MakeLine(u"[" + std::u16string(section) + u"]", document.encoding, end));
    lines.push_back(MakeLine(std::u16string(key) + u"=" + std::u16string(value), document.encoding, end));
    return;
  }
  if (const auto line = FindKeyLine(document, *span, key)) {
    const std::u16string spelling(ClassifyIniLine(lines[*line].text).name);
    lines[*line] = MakeLine(spelling + u"=" + std::u16string(value), document.encoding, lines[*line].end);
    return;
  }
  size_t after = span->end;
  while (after > span->header + 1 && Trim(lines[after - 1].text).empty()) --after;
  lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(after),
               MakeLine(std::u16string(key) + u"=" + std::u16string(value), document.encoding, end));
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
