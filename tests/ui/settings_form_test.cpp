/*
 * Checks the settings dialog's logic without a window. One group of tests covers the way from the
 * settings record to the state the controls show, the other the way back, where ApplySaveSteps
 * queries a form and writes the record. FakeForm stands in for the dialog: it answers from fixed
 * members and logs each question, so the tests can check which controls are read and in what
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "ui/settings_form.h"

namespace {

// Copies unit by unit, so u"" literals can be compared with WideText whatever its unit type is.
WideText W(const char16_t* text) { return WideText(text, text + std::char_traits<char16_t>::length(text)); }

TEST(SettingsFormInitialState, FollowsTheSettings) {
  // The untouched record gives the defaults: quality 80, 100 MB, 30 frames per second and 128
  // kbps, which is item 1 of the bitrate list.
  ExportSettingsRecord quality;
  const SettingsFormState q = InitialFormState(quality);
  EXPECT_TRUE(q.qualityRadioChecked);
  EXPECT_FALSE(q.sizeRadioChecked);
  EXPECT_EQ(q.sliderPosition, 80);
  EXPECT_TRUE(q.sliderEnabled);
  EXPECT_EQ(q.qualityValueText, W(u"80"));
  EXPECT_EQ(q.sizeEditText, W(u"100"));
  EXPECT_FALSE(q.sizeEditEnabled);
  EXPECT_FALSE(q.fpsChecked);
  EXPECT_EQ(q.fpsEditText, W(u"30"));
  EXPECT_FALSE(q.fpsEditEnabled);
  EXPECT_EQ(q.audioSelection, 1);

  ExportSettingsRecord size;
  size.UseTargetSize = true;
  size.TargetSizeMB = 150.7;
  size.UseCustomFPS = true;
  size.OutputFPS = 200;
  size.VideoQuality = 1;
  size.AudioBitrate = 320;
  const SettingsFormState s = InitialFormState(size);
  EXPECT_FALSE(s.qualityRadioChecked);
  EXPECT_TRUE(s.sizeRadioChecked);
  EXPECT_FALSE(s.sliderEnabled);
  // The quality text still follows the setting while target size mode has the slider disabled.
  EXPECT_EQ(s.qualityValueText, W(u"1"));
  EXPECT_EQ(s.sizeEditText, W(u"150"));
  EXPECT_TRUE(s.sizeEditEnabled);
  EXPECT_TRUE(s.fpsChecked);
  EXPECT_EQ(s.fpsEditText, W(u"200"));
  EXPECT_TRUE(s.fpsEditEnabled);
  EXPECT_EQ(s.audioSelection, 5);
}

TEST(SettingsFormInitialState, ShownMegabytesAreTruncatedTowardZeroAndAlwaysDefined) {
  // 3e9 and -3e9 do not fit an int32_t, and converting them or NaN directly would be undefined
  // behaviour, so the expected results are the type's limits and 0.
  const struct {
    double size;
    int32_t shown;
  } cases[] = {{100.0, 100},
               {150.7, 150},
               {200000.0, 200000},
               {0.99, 0},
               {-1.5, -1},
               {std::nan(""), 0},
               {3e9, std::numeric_limits<int32_t>::max()},
               {-3e9, std::numeric_limits<int32_t>::min()}};
  for (const auto& c : cases) EXPECT_EQ(WholeMegabytes(c.size), c.shown) << c.size;
}

TEST(SettingsFormInitialState, BitrateListSelectsItsValueOrTheFirstItem) {
  // The six listed bitrates map to items 0 to 5. Anything else selects item 0, even 127, which
  // lies right beside a listed value.
  const struct {
    int32_t bitrate;
    int32_t selection;
  } cases[] = {{96, 0}, {128, 1}, {160, 2}, {192, 3}, {256, 4}, {320, 5}, {0, 0}, {127, 0}, {-1, 0}};
  for (const auto& c : cases) EXPECT_EQ(AudioSelectionFor(c.bitrate), c.selection) << c.bitrate;
}

TEST(SettingsFormEnabling, SliderForQualityModeSizeEditForTargetSize) {
  EXPECT_TRUE(EnablingForMode(false).slider);
  EXPECT_FALSE(EnablingForMode(false).sizeEdit);
  EXPECT_FALSE(EnablingForMode(true).slider);
  EXPECT_TRUE(EnablingForMode(true).sizeEdit);
}

TEST(SettingsFormSave, EditTextIsReadAsTheRuntimeReadsItAndClamped) {
  // One text is read both as a size and as a frame rate. Leading blanks are skipped and reading
  // stops at the first character that does not fit, so "  12.5mb" gives 12.5 as a size and 12 as a
  // rate. Then the limits apply: 250000 becomes 200000.0 and 200, and text without a number ends
  // at the lower limit, 1.
  const struct {
    const char16_t* text;
    double size;
    int32_t fps;
  } cases[] = {
      {u"", 1.0, 1},
      {u"0", 1.0, 1},
      {u"150", 150.0, 150},
      {u"60", 60.0, 60},
      {u"500", 500.0, 200},
      {u"250000", 200000.0, 200},
      {u"9999999999999999999999999999999", 200000.0, 200},
      {u"  12.5mb", 12.5, 12},
      {u"-7", 1.0, 1},
      {u"abc", 1.0, 1},
      {u"nan", 100.0, 1},  // NaN would pass both limits; it becomes the default size
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TargetSizeFromText(W(c.text)), c.size) << std::u16string(c.text).size();
    EXPECT_EQ(OutputFpsFromText(W(c.text)), c.fps) << std::u16string(c.text).size();
  }
}

// Answers the save steps from fixed values and notes every element it was asked about.
struct FakeForm {
  bool sizeChecked = false;
  int32_t slider = 55;
  const char16_t* sizeText = u"";
  bool fpsChecked = false;
  const char16_t* fpsText = u"";
  int32_t selection = 0;
  std::vector<std::string> reads;

  // The comma operator logs the read first and then yields the scripted answer.
  bool SizeRadioChecked() { return reads.push_back("size radio"), sizeChecked; }
  int32_t SliderPosition() { return reads.push_back("slider"), slider; }
  void ReadSizeText(WCHAR* text, int units) { Copy("size text", sizeText, text, units); }
  bool FpsChecked() { return reads.push_back("fps check"), fpsChecked; }
  void ReadFpsText(WCHAR* text, int units) { Copy("fps text", fpsText, text, units); }
  int32_t AudioSelection() { return reads.push_back("audio list"), selection; }

  // Logs the buffer size along with the name, so the expected "size text 32" also pins the size
  // that the save steps pass in.
  void Copy(const char* what, const char16_t* from, WCHAR* to, int units) {
    reads.push_back(what + std::string(" ") + std::to_string(units));
    int i = 0;
    // Copies at most units - 1 units, 31 of 32, which leaves room for the terminator written
    // below.
    for (; from[i] && i < units - 1; ++i) to[i] = from[i];
    to[i] = u'\0';
  }
};

// The numbers differ from the defaults and from what FakeForm gives, so a test can tell a field
// that was kept from one that was reset or overwritten.
ExportSettingsRecord Earlier() {
  ExportSettingsRecord earlier;
  earlier.VideoQuality = 70;
  earlier.TargetSizeMB = 150.7;
  earlier.OutputFPS = 24;
  earlier.UseCustomFPS = true;
  earlier.AudioBitrate = 192;
  return earlier;
}

TEST(SettingsFormSave, QualityModeStoresTheSliderAndLeavesTheSizeAlone) {
  FakeForm form;
  form.selection = 5;
  ExportSettingsRecord settings = Earlier();
  ApplySaveSteps(form, settings);
  // Neither edit field may be read here: the size belongs to the other mode and the frame rate box
  // is not ticked.
  EXPECT_EQ(form.reads, (std::vector<std::string>{"size radio", "slider", "fps check", "audio list"}));
  EXPECT_FALSE(settings.UseTargetSize);
  EXPECT_EQ(settings.VideoQuality, 55);
  // The fraction survives because the size edit, which shows whole megabytes only, is not read
  // back in this mode.
  EXPECT_EQ(settings.TargetSizeMB, 150.7);
  EXPECT_FALSE(settings.UseCustomFPS);
  // Unticking the box switches the custom rate off but keeps the stored 24.
  EXPECT_EQ(settings.OutputFPS, 24);
  EXPECT_EQ(settings.AudioBitrate, 320);
}

TEST(SettingsFormSave, TargetSizeModeStoresTheEditsAndLeavesTheQualityAlone) {
  FakeForm form;
  form.sizeChecked = true;
  form.sizeText = u"150";
  form.fpsChecked = true;
  form.fpsText = u"500";
  form.selection = 0;
  ExportSettingsRecord settings = Earlier();
  ApplySaveSteps(form, settings);
  EXPECT_EQ(form.reads,
            (std::vector<std::string>{"size radio", "size text 32", "fps check", "fps text 32", "audio list"}));
  EXPECT_TRUE(settings.UseTargetSize);
  EXPECT_EQ(settings.VideoQuality, 70);
  // The earlier 150.7 gives way to the 150 in the edit, so saving in this mode drops a fraction
  // that the edit did not show.
  EXPECT_EQ(settings.TargetSizeMB, 150.0);
  EXPECT_TRUE(settings.UseCustomFPS);
  // The typed 500 is clamped to the upper limit before it is stored.
  EXPECT_EQ(settings.OutputFPS, 200);
  EXPECT_EQ(settings.AudioBitrate, 96);
}

TEST(SettingsFormSave, ASelectionOutsideTheListKeepsTheBitrate) {
  // -1 and 6 lie just outside the list's items 0 to 5. Such a selection must not be used as an
  // index, and the earlier 192 stays instead of falling back to a default.
  for (const int32_t selection : {-1, 6, std::numeric_limits<int32_t>::min()}) {
    FakeForm form;
    form.selection = selection;
    ExportSettingsRecord settings = Earlier();
    ApplySaveSteps(form, settings);
    EXPECT_EQ(settings.AudioBitrate, 192) << selection;
  }
}

}  // namespace
