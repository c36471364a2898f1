#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/linux/kernel32/ini_document.h"

namespace {

using standin::FindIniValue;
using standin::ParseIni;
using standin::ReadProfileInt;
using standin::SerializeIni;
using standin::SetIniValue;

std::string Utf16Le(std::u16string_view text) {
  std::string bytes;
  for (const char16_t unit : text) {
    bytes += static_cast<char>(unit & 0xFF);
    bytes += static_cast<char>(unit >> 8);
  }
  return bytes;
}

TEST(IniDocument, FindsValuesByThePlatformsRules) {
  const struct {
    std::string file;
    std::u16string section;
    std::u16string key;
    std::optional<std::u16string> value;
  } cases[] = {
      {"[S]\r\nK=v\r\n", u"S", u"K", u"v"},
      {"[settings]\r\nvideoQUALITY=5\r\n", u"Settings", u"VideoQuality", u"5"},
      {"[ S ]\r\n \t K \t= \t v w \t\r\n", u"S", u"K", u"v w"},
      {"[\x1aS\x1a]\r\n\x1aK\x1a=\x1av\x1a\r\n", u"S", u"K", u"v"},
      {"[S]\nA=1\nK=v\n", u"S", u"K", u"v"},
      {"[S]\rA=1\rK=v", u"S", u"K", u"v"},
      {"[S]\r\nK=first\r\nK=second\r\n", u"S", u"K", u"first"},
      // Only the first section of a name is searched.
      {"[S]\r\nA=1\r\n[S]\r\nK=v\r\n", u"S", u"K", std::nullopt},
      {"[T]\r\nK=t\r\n[S]\r\nK=s\r\n", u"S", u"K", u"s"},
      {"K=outside\r\n[S]\r\n", u"S", u"K", std::nullopt},
      {"[S]\r\nK=\"quoted value\"\r\n", u"S", u"K", u"quoted value"},
      {"[S]\r\nK= ' spaced ' \r\n", u"S", u"K", u" spaced "},
      {"[S]\r\nK=\"mismatched'\r\n", u"S", u"K", u"\"mismatched'"},
      {"[S]\r\nK=\"\r\n", u"S", u"K", u"\""},
      {"[S]\r\nK=\"\"\r\n", u"S", u"K", u""},
      {"[S]\r\nK=a\"b\"\r\n", u"S", u"K", u"a\"b\""},
      {"[S]\r\nK=\r\n", u"S", u"K", u""},
      {"[S]\r\nK=a=b\r\n", u"S", u"K", u"a=b"},
      {"[S]\r\nK\r\n", u"S", u"K", std::nullopt},
      {"[S]\r\n=v\r\nK=w\r\n", u"S", u"K", u"w"},
      {"[S]\r\n;K=comment\r\nK=v\r\n", u"S", u"K", u"v"},
      {"[S] trailing text\r\nK=v\r\n", u"S", u"K", u"v"},
      // '[' without ']' is no header: the key below stays in the section above.
      {"[S]\r\n[T\r\nK=v\r\n", u"S", u"K", u"v"},
      {"[S]\r\n", u"S", u"K", std::nullopt},
      {"[S]\r\rK=v\r", u"S", u"K", u"v"},
      {"[S]\r\nK=v", u"S", u"K", u"v"},
      {"[T]\r\nK=v\r\n", u"S", u"K", std::nullopt},
      {"", u"S", u"K", std::nullopt},
      {std::string("[S]\r\nJ=\0x\r\nK=v\r\n", 16), u"S", u"K", u"v"},
      {"\xEF\xBB\xBF[S]\r\nK=v\r\n", u"S", u"K", u"v"},
      {"[設定]\r\n画質=高\r\n", u"設定", u"画質", u"高"},
      {"\xFF\xFE" + Utf16Le(u"[S]\r\nK=\u9ad8\r\n"), u"S", u"K", u"\u9ad8"},
      {"\xFF\xFE" + Utf16Le(u"[S]\nK=v"), u"S", u"K", u"v"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindIniValue(c.file, c.section, c.key), c.value) << testing::PrintToString(c.file);
    // Handed over one byte at a time, as a file read in pieces: a CRLF, a BOM or a
    // UTF-16 unit split between pieces reads the same.
    standin::IniValueScan scan(c.section, c.key);
    for (const char byte : c.file)
      if (scan.Take(std::string_view(&byte, 1))) break;
    EXPECT_EQ(scan.Finish(), c.value) << "in pieces: " << testing::PrintToString(c.file);
  }
}

TEST(IniDocument, ReadsIntegersLikeGetPrivateProfileInt) {
  const struct {
    std::u16string value;
    uint32_t read;
  } cases[] = {
      {u"-5", static_cast<uint32_t>(-5)},
      {u"+7", 7},
      {u"12abc", 12},
      {u"3.9", 3},
      {u"abc", 0},
      {u"- 5", 0},
      {u"\v5", 5},
      {u"0x40", 64},
      {u"0xFF", 255},
      {u"0x", 0},
      {u"-0x10", static_cast<uint32_t>(-16)},
      // Only a lower-case x makes hexadecimal.
      {u"0X1f", 0},
      {u"2147483648", 0x80000000u},
      {u"4294967297", 1},
      {u"99999999999999999999", 1661992959u},
      {u"00000000000000000000000000012", 12},
      {u"000000000000000000000000000012", 1},
      {u"", 77},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadProfileInt(c.value, 77), c.read) << testing::PrintToString(c.value);
}

TEST(IniDocument, EditsOneLineAndKeepsEveryOtherByteForByte) {
  const struct {
    std::string before;
    std::u16string section;
    std::u16string key;
    std::u16string value;
    std::string after;
  } cases[] = {
      {"", u"S", u"K", u"v", "[S]\r\nK=v\r\n"},
      {"[T]\r\nZ=1", u"S", u"K", u"v", "[T]\r\nZ=1\r\n[S]\r\nK=v\r\n"},
      {"[S]", u"S", u"K", u"v", "[S]\r\nK=v\r\n"},
      // The key keeps the file's spelling; blanks around it go with the old value.
      {"[s]\r\n  k = 1 \r\n", u"S", u"K", u"2", "[s]\r\nk=2\r\n"},
      {"[S]\r\nK=1\r\nK=2\r\n", u"S", u"K", u"3", "[S]\r\nK=3\r\nK=2\r\n"},
      {"[S]\r\nA=1\r\n[S]\r\nK=5\r\n", u"S", u"K", u"9", "[S]\r\nA=1\r\nK=9\r\n[S]\r\nK=5\r\n"},
      // A new key goes after the section's last non-blank line.
      {"[S]\r\nA=1\r\n\r\n\r\n[T]\r\nZ=1\r\n", u"S", u"N", u"9", "[S]\r\nA=1\r\nN=9\r\n\r\n\r\n[T]\r\nZ=1\r\n"},
      {"[S]\r\n\r\n[T]\r\n", u"S", u"N", u"9", "[S]\r\nN=9\r\n\r\n[T]\r\n"},
      // Other lines as they were, whatever their bytes and their line ends; an edited line
      // keeps its end, and an added one ends as the file's first line does.
      {"; note\n[ t ]\n x\xE9 = 1 \n[S]\nK=1\n\n", u"S", u"K", u"2", "; note\n[ t ]\n x\xE9 = 1 \n[S]\nK=2\n\n"},
      {"[S]\rK=1\rL=2", u"S", u"K", u"9", "[S]\rK=9\rL=2"},
      {"[S]\nA=1\r\nB=2\rC=3", u"S", u"K", u"9", "[S]\nA=1\r\nB=2\rC=3\nK=9\n"},
      {"[S]\r\nA=1\n[T]\rZ=1\r\n", u"S", u"A", u"2", "[S]\r\nA=2\n[T]\rZ=1\r\n"},
      {"\xEF\xBB\xBF[S]\r\nK=1\r\n", u"S", u"M", u"3", "\xEF\xBB\xBF[S]\r\nK=1\r\nM=3\r\n"},
      {"[S]\r\nK=1\r\n", u"S", u"K", u"設定", "[S]\r\nK=\xE8\xA8\xAD\xE5\xAE\x9A\r\n"},
      {"\xFF\xFE" + Utf16Le(u"[S]\nK=1"), u"S", u"M", u"\u9ad8", "\xFF\xFE" + Utf16Le(u"[S]\nK=1\nM=\u9ad8\n")},
  };
  for (const auto& c : cases) {
    standin::IniDocument document = ParseIni(c.before);
    SetIniValue(document, c.section, c.key, c.value);
    EXPECT_EQ(SerializeIni(document), c.after) << testing::PrintToString(c.before);
    EXPECT_EQ(FindIniValue(SerializeIni(document), c.section, c.key), c.value);
  }
}

}  // namespace
