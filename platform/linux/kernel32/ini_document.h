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
  std::string end;      // the bytes of its line end (CRLF, LF or CR); empty for a last line without one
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
// The BOM of the document's encoding, then every line followed by its own line end.
// The lines an edit adds, and a last line without an end that is last no more, end as
// the file's first line with an end does; in a file that has none, with CRLF.
std::string SerializeIni(const IniDocument& document);

// The value of the first `key` in the first section named `section` of a file's bytes;
// names match without regard to ASCII case. Keys in a later section of the same name are
// not seen. Read straight from the bytes, without making a document.
std::optional<std::u16string> FindIniValue(std::string_view fileBytes, std::u16string_view section,
                                           std::u16string_view key);

// FindIniValue on a file handed over piece by piece as it is read: nothing is kept but
// the line being read, and the scan settles as soon as the key's line or the end of its
// section has been read, so the rest of the file need not be.
class IniValueScan {
 public:
  IniValueScan(std::u16string_view section, std::u16string_view key);
  // The file's next bytes; true once the value is settled.
  bool Take(std::string_view bytes);
  // The value, once the file has ended or Take was true.
  std::optional<std::u16string> Finish();

 private:
  enum class Encoding { kUnknown, kUtf8, kUtf16Le };
  void TakeLines(bool whole);
  // false once the line settles the value.
  bool TakeLine(std::u16string_view line);

  std::u16string section_;
  std::u16string key_;
  std::string held_;  // what follows the last line end taken, from a BOM on
  Encoding encoding_ = Encoding::kUnknown;
  bool inSection_ = false;
  bool settled_ = false;
  std::optional<std::u16string> value_;
};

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
