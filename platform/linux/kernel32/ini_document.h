#pragma once
// The INI format of the private profile functions, as pure text work: a file's bytes
// become lines, lookups and edits run on those lines, and the lines become bytes
// again. Every line an edit does not touch goes back out byte for byte.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace standin {

enum class IniEncoding {
  Utf8,     // no BOM; also what a new file gets (ASCII content is the same in any code page)
  Utf8Bom,  // EF BB BF
  Utf16Le,  // FF FE
};

struct IniLine {
  std::u16string text;  // decoded, without its line end
  std::string raw;      // the bytes the file held for it, without the line end
};

struct IniDocument {
  IniEncoding encoding = IniEncoding::Utf8;
  std::vector<IniLine> lines;
};

// What one line is. A section header is '[' name ']' (text after ']' is ignored; without
// ']' the line is nothing). A key is a line with '=' that is no header; before the first
// '=' is the name, an empty name is no key. Names and value are trimmed of blanks, tabs, CR and 0x1A; the value
// also loses one pair of matching quotes (" or ') around it.
struct IniEntry {
  enum Kind { kOther, kSection, kKey };
  Kind kind = kOther;
  std::u16string_view name;   // section name (between '[' and ']') or key name (before the first '=')
  std::u16string_view value;  // keys only
};
IniEntry ClassifyIniLine(std::u16string_view line);

// CRLF, LF and CR all end a line; a final line end starts no empty line.
IniDocument ParseIni(std::string_view fileBytes);
// The BOM of the document's encoding, then every line followed by CRLF.
std::string SerializeIni(const IniDocument& document);

// The value of the first `key` in the first section named `section`; names match
// without regard to ASCII case. Keys in a later section of the same name are not seen.
std::optional<std::u16string> FindIniValue(const IniDocument& document, std::u16string_view section,
                                           std::u16string_view key);

// Sets the value of the key FindIniValue would find, keeping the key's spelling from
// the file; otherwise adds "key=value" after the section's last non-blank line, or a new
// section "[section]" at the end of the document.
void SetIniValue(IniDocument& document, std::u16string_view section, std::u16string_view key,
                 std::u16string_view value);

// GetPrivateProfileIntW's reading of a value: of its first 29 units, leading white
// space, an optional sign, an optional "0x" (hexadecimal; "0X" is not), and digits up to the first
// other unit, kept to the low 32 bits. An empty value gives `defaultValue`.
uint32_t ReadProfileInt(std::u16string_view value, uint32_t defaultValue);

}  // namespace standin
