// LoadSettings and SaveSettings against real files: the stand-in kernel32 on Linux,
// the real one (Wine's) in the Windows build. The files stay within what both read alike.
#include <gtest/gtest.h>

#include <string>

#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "tests/settings/settings_folder.h"

namespace {

const std::string kHeader = "[Settings]\r\n";

// Takes ASCII only: each character becomes its own byte followed by a zero byte, so "[" turns into
// 5B 00.
std::string Utf16LeWithBom(const std::string& ascii) {
  std::string bytes = "\xFF\xFE";
  for (const char c : ascii) {
    bytes += c;
    // Appended as a character, since the literal "\0" would count as an empty string and add
    // nothing.
    bytes += '\0';
  }
  return bytes;
}

// Compares field by field, so that a failure names the field, and goes on after a mismatch to show
// the others. The size is compared exactly, without a tolerance.
void ExpectSettings(const ExportSettingsRecord& expected, const std::string& label) {
  EXPECT_EQ(ExportSettings.VideoQuality, expected.VideoQuality) << label;
  EXPECT_EQ(ExportSettings.AudioBitrate, expected.AudioBitrate) << label;
  EXPECT_EQ(ExportSettings.UseTargetSize, expected.UseTargetSize) << label;
  EXPECT_EQ(ExportSettings.TargetSizeMB, expected.TargetSizeMB) << label;
  EXPECT_EQ(ExportSettings.UseCustomFPS, expected.UseCustomFPS) << label;
  EXPECT_EQ(ExportSettings.OutputFPS, expected.OutputFPS) << label;
}

// ExportSettings is global to the program, so TearDown puts the defaults back for whichever test
// runs next.
class SettingsFile : public testing::Test {
 protected:
  void TearDown() override { ExportSettings = {}; }
  SettingsFolder folder;
};

TEST_F(SettingsFile, PathIsBesideTheModule) {
  const WideText path = SettingsFilePath();
  // 13 is the backslash plus the 12 characters of the file name. A shorter path would make the
  // subtraction below wrap around, so the test stops here.
  ASSERT_GE(path.size(), 13u);
  EXPECT_EQ(path.substr(path.size() - 13), WL_TEXT("\\Wavelark.ini"));
  WideText native = path;
  // SettingsFilePath uses backslashes on both platforms, but on Linux a backslash is an ordinary
  // character in a file name. Both paths are then normalized, so that a doubled separator or a "."
  // does not count as a difference.
  for (WCHAR& unit : native)
    if (unit == '\\') unit = static_cast<WCHAR>(std::filesystem::path::preferred_separator);
  EXPECT_EQ(std::filesystem::path(native).lexically_normal(), folder.IniPath().lexically_normal());
}

TEST_F(SettingsFile, WithoutAFileLoadsTheDefaultsAndLeavesNoFile) {
  // Every field differs from its default, so the defaults seen after loading must have been put
  // there by LoadSettings.
  ExportSettings = {.VideoQuality = 5,
                    .AudioBitrate = 96,
                    .UseTargetSize = true,
                    .TargetSizeMB = 7.0,
                    .UseCustomFPS = true,
                    .OutputFPS = 9};
  LoadSettings();
  ExpectSettings({}, "no file");
  // Loading must not create the file.
  EXPECT_EQ(folder.ReadIni(), "<missing>");
}

// Each expected record names only the fields that differ from the defaults. Quality is held to 1
// to 100, the frame rate to 1 to 200 and the size to 1 to 200000, while a bitrate of 100 falls
// back to 128 instead of moving to a neighbour. Integers keep their low 32 bits before the range
// applies: 4294967297 is 2^32 + 1 and reads as 1, and 4294967295 reads as -1 and is raised to 1.
TEST_F(SettingsFile, LoadsBringsIntoRangeAndFallsBack) {
  const struct {
    std::string file;
    ExportSettingsRecord expected;
  } cases[] = {
      {kHeader + "OutputFPS=0\r\n", {.OutputFPS = 1}},
      {kHeader + "VideoQuality=0\r\n", {.VideoQuality = 1}},
      {kHeader + "VideoQuality=-5\r\n", {.VideoQuality = 1}},
      {kHeader + "VideoQuality=1\r\n", {.VideoQuality = 1}},
      {kHeader + "VideoQuality=100\r\n", {.VideoQuality = 100}},
      {kHeader + "VideoQuality=101\r\n", {.VideoQuality = 100}},
      {kHeader + "OutputFPS=200\r\n", {.OutputFPS = 200}},
      {kHeader + "OutputFPS=201\r\n", {.OutputFPS = 200}},
      {kHeader + "AudioBitrate=320\r\n", {.AudioBitrate = 320}},
      {kHeader + "AudioBitrate=100\r\n", {.AudioBitrate = 128}},
      {kHeader + "AudioBitrate=0\r\n", {.AudioBitrate = 128}},
      {kHeader + "UseTargetSize=2\r\n", {.UseTargetSize = true}},
      {kHeader + "UseTargetSize=0\r\nUseCustomFPS=1\r\n", {.UseCustomFPS = true}},
      {kHeader + "TargetSizeMB=0.5\r\n", {.TargetSizeMB = 1.0}},
      {kHeader + "TargetSizeMB=200000.000001\r\n", {.TargetSizeMB = 200000.0}},
      {kHeader + "TargetSizeMB=12.5MB\r\n", {.TargetSizeMB = 12.5}},
      {kHeader + "TargetSizeMB=big\r\n", {.TargetSizeMB = 1.0}},
      // Present but empty is not missing: the default text does not apply.
      {kHeader + "TargetSizeMB=\r\n", {.TargetSizeMB = 1.0}},
      // 30 zeros and "12": the 32nd character is cut off, leaving 0...01.
      {kHeader + "TargetSizeMB=" + std::string(30, '0') + "12\r\n", {.TargetSizeMB = 1.0}},
      {kHeader + "TargetSizeMB=" + std::string(29, '0') + "12\r\n", {.TargetSizeMB = 12.0}},
      // Text the conversion reads as not-a-number loads as the default.
      {kHeader + "TargetSizeMB=nan\r\n", {.TargetSizeMB = 100.0}},
      {kHeader + "TargetSizeMB=1e999\r\n", {.TargetSizeMB = 200000.0}},
      {kHeader + "TargetSizeMB=-inf\r\n", {.TargetSizeMB = 1.0}},
      {kHeader + "TargetSizeMB=123.456789\r\n", {.TargetSizeMB = 123.456789}},
      // The integer reading of the platform: trailing text, none, hex, low 32 bits.
      {kHeader + "VideoQuality=12abc\r\n", {.VideoQuality = 12}},
      {kHeader + "VideoQuality=abc\r\n", {.VideoQuality = 1}},
      {kHeader + "VideoQuality=\r\n", {.VideoQuality = 80}},
      {kHeader + "VideoQuality=0x40\r\n", {.VideoQuality = 64}},
      {kHeader + "OutputFPS=4294967297\r\n", {.OutputFPS = 1}},
      {kHeader + "OutputFPS=4294967295\r\n", {.OutputFPS = 1}},
      // The file's format: names without case, blanks, quotes, line ends, duplicates.
      {"[settings]\r\nvideoquality=50\r\n", {.VideoQuality = 50}},
      {"[ Settings ]\r\n  VideoQuality =  50  \r\n", {.VideoQuality = 50}},
      {kHeader + "VideoQuality=\"50\"\r\nOutputFPS='24'\r\n", {.VideoQuality = 50, .OutputFPS = 24}},
      {"[Settings]\nVideoQuality=50\nOutputFPS=24\n", {.VideoQuality = 50, .OutputFPS = 24}},
      {"[Settings]\rVideoQuality=50\rOutputFPS=24", {.VideoQuality = 50, .OutputFPS = 24}},
      {kHeader + "VideoQuality=50\r\nVideoQuality=60\r\n", {.VideoQuality = 50}},
      {"[Other]\r\nVideoQuality=50\r\n[Settings]\r\nOutputFPS=24\r\n", {.OutputFPS = 24}},
      {kHeader + "; VideoQuality=50\r\nVideoQuality\r\n", {}},
      {"\xEF\xBB\xBF[Settings]\r\nVideoQuality=50\r\n", {.VideoQuality = 50}},
      {Utf16LeWithBom("[Settings]\r\nOutputFPS=60\r\n"), {.OutputFPS = 60}},
      {"", {}},
      {"garbage without sections\r\n", {}},
  };
  for (const auto& c : cases) {
    folder.WriteIni(c.file);
    // Set anew for each case to values other than the defaults, so that a field LoadSettings
    // leaves alone shows up as stale.
    ExportSettings = {.VideoQuality = 3,
                      .AudioBitrate = 256,
                      .UseTargetSize = true,
                      .TargetSizeMB = 3.0,
                      .UseCustomFPS = true,
                      .OutputFPS = 3};
    LoadSettings();
    // PrintToString escapes the line ends and the byte order marks, which would otherwise be lost
    // in the failure message.
    ExpectSettings(c.expected, testing::PrintToString(c.file));
    EXPECT_EQ(folder.ReadIni(), c.file) << "loading changed the file";
  }
}

// With no file yet, the order of the lines is the order in which SaveSettings writes its keys.
TEST_F(SettingsFile, SavingTheDefaultsCreatesTheFileInKeyOrder) {
  ExportSettings = {};
  SaveSettings();
  EXPECT_EQ(folder.ReadIni(),
            "[Settings]\r\nVideoQuality=80\r\nAudioBitrate=128\r\nUseTargetSize=0\r\nTargetSizeMB=100.000000\r\n"
            "UseCustomFPS=0\r\nOutputFPS=30\r\n");
}

// A key already in the section is replaced where it stands, so OutputFPS stays first. The five
// missing ones go to the end of that section, before [Last], in the order of writing. A key the
// program does not know, Comment, survives.
TEST_F(SettingsFile, SavingReplacesValuesAndKeepsEveryOtherLine) {
  folder.WriteIni("[Other]\r\nx=1\r\n[Settings]\r\nOutputFPS=5\r\nComment=kept\r\n[Last]\r\ny=2\r\n");
  ExportSettings = {.VideoQuality = 42,
                    .AudioBitrate = 320,
                    .UseTargetSize = true,
                    .TargetSizeMB = 1234.5678915,
                    .UseCustomFPS = true,
                    .OutputFPS = 200};
  SaveSettings();
  EXPECT_EQ(folder.ReadIni(),
            "[Other]\r\nx=1\r\n[Settings]\r\nOutputFPS=200\r\nComment=kept\r\nVideoQuality=42\r\nAudioBitrate=320\r\n"
            "UseTargetSize=1\r\nTargetSizeMB=1234.567892\r\nUseCustomFPS=1\r\n[Last]\r\ny=2\r\n");
}

// The ranges are applied on loading only. Read back, this file would give quality 1, bitrate 128,
// size 1 and 200 fps.
TEST_F(SettingsFile, SavesWhatTheRecordHoldsUnclamped) {
  ExportSettings = {.VideoQuality = -7, .AudioBitrate = 0, .TargetSizeMB = 0.25, .OutputFPS = 1000};
  SaveSettings();
  EXPECT_EQ(folder.ReadIni(),
            "[Settings]\r\nVideoQuality=-7\r\nAudioBitrate=0\r\nUseTargetSize=0\r\nTargetSizeMB=0.250000\r\n"
            "UseCustomFPS=0\r\nOutputFPS=1000\r\n");
}

// Holds for values that lie within the ranges and have at most six decimals; the cases include
// both ends of each range.
TEST_F(SettingsFile, SaveThenLoadGivesEveryFieldBack) {
  const ExportSettingsRecord cases[] = {
      {},
      {.VideoQuality = 1,
       .AudioBitrate = 96,
       .UseTargetSize = true,
       .TargetSizeMB = 1.0,
       .UseCustomFPS = true,
       .OutputFPS = 1},
      {.VideoQuality = 100, .AudioBitrate = 320, .TargetSizeMB = 200000.0, .UseCustomFPS = true, .OutputFPS = 200},
      {.VideoQuality = 55, .AudioBitrate = 256, .UseTargetSize = true, .TargetSizeMB = 123.456789, .OutputFPS = 24},
  };
  // All cases share one file, so from the second on each save must replace every value of the one
  // before.
  for (const ExportSettingsRecord& saved : cases) {
    ExportSettings = saved;
    SaveSettings();
    // Clears the record, so that the values compared can only come from the file.
    ExportSettings = {};
    LoadSettings();
    ExpectSettings(saved, folder.ReadIni());
  }
  // Beyond six decimals the value comes back as its nearest six-decimal neighbour.
  ExportSettings = {.TargetSizeMB = 99.1234567};
  SaveSettings();
  // No reset is needed first: the record still holds 99.1234567, so the rounded value below proves
  // that the file was read.
  LoadSettings();
  EXPECT_EQ(ExportSettings.TargetSizeMB, 99.123457);
}

}  // namespace
