/*
 * Checks the one-line summary of the export settings at two levels. ComposeSummary is tested as a
 * function of the record it is given, through a table. DescribeSettings takes no argument and
 * reads the global ExportSettings, so those tests write the record first, and their fixture puts
 * the defaults back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/describe_settings.h"
#include "settings/settings_summary.h"

namespace {

TEST(ComposeSummary, ShowsTheModeAudioAndCustomRate) {
  // Sizes are cut to whole megabytes, not rounded: 250.9 shows as 250 and 99.99 as 99. Sizes
  // beyond the int32_t range stop at its ends, so 1e12 shows as 2147483647, and NaN shows as 0.
  const struct {
    ExportSettingsRecord settings;
    const WCHAR* summary;
  } cases[] = {
      {{}, WL_TEXT("画質:80 音声:128kbps")},
      {{.VideoQuality = 100, .AudioBitrate = 320, .UseCustomFPS = true, .OutputFPS = 24},
       WL_TEXT("画質:100 音声:320kbps FPS:24")},
      {{.AudioBitrate = 192, .UseTargetSize = true, .TargetSizeMB = 250.9, .UseCustomFPS = true, .OutputFPS = 60},
       WL_TEXT("目標:250MB 音声:192kbps FPS:60")},
      {{.AudioBitrate = 96, .UseTargetSize = true, .TargetSizeMB = 1.0}, WL_TEXT("目標:1MB 音声:96kbps")},
      // Each mode shows only its own value; the rate only while it is used.
      {{.VideoQuality = 7, .UseTargetSize = true, .TargetSizeMB = 99.99}, WL_TEXT("目標:99MB 音声:128kbps")},
      {{.VideoQuality = 7, .TargetSizeMB = 555.0, .OutputFPS = 999}, WL_TEXT("画質:7 音声:128kbps")},
      {{.UseTargetSize = true, .TargetSizeMB = 200000.0}, WL_TEXT("目標:200000MB 音声:128kbps")},
      {{.VideoQuality = 1, .AudioBitrate = 256, .UseCustomFPS = true, .OutputFPS = 1},
       WL_TEXT("画質:1 音声:256kbps FPS:1")},
      // What loading never lets through still gives a defined text.
      {{.VideoQuality = -3, .OutputFPS = 0}, WL_TEXT("画質:-3 音声:128kbps")},
      {{.UseTargetSize = true, .TargetSizeMB = 1e12}, WL_TEXT("目標:2147483647MB 音声:128kbps")},
      {{.UseTargetSize = true, .TargetSizeMB = -1e12}, WL_TEXT("目標:-2147483648MB 音声:128kbps")},
      {{.UseTargetSize = true, .TargetSizeMB = std::nan("")}, WL_TEXT("目標:0MB 音声:128kbps")},
  };
  for (const auto& c : cases) EXPECT_EQ(ComposeSummary(c.settings), c.summary);
}

class DescribeSettingsEntry : public testing::Test {
 protected:
  // The record is process-wide; without this, the last values set here would reach whichever test
  // runs next.
  void TearDown() override { ExportSettings = {}; }
};

TEST_F(DescribeSettingsEntry, ComposesFromTheRecordAtEveryCallIntoOneBuffer) {
  ExportSettings = {};
  const WCHAR* first = DescribeSettings();
  EXPECT_EQ(WideView(first), WL_TEXT("画質:80 音声:128kbps"));
  const WCHAR* again = DescribeSettings();
  // Both calls return the same buffer, so a caller that needs a text beyond the next call has to
  // copy it.
  EXPECT_EQ(again, first);
  EXPECT_EQ(WideView(again), WL_TEXT("画質:80 音声:128kbps"));

  ExportSettings = {
      .AudioBitrate = 192, .UseTargetSize = true, .TargetSizeMB = 250.9, .UseCustomFPS = true, .OutputFPS = 60};
  EXPECT_EQ(WideView(DescribeSettings()), WL_TEXT("目標:250MB 音声:192kbps FPS:60"));
  // A shorter text follows a longer one here, which would show up any remains of the previous
  // summary in the shared buffer.
  ExportSettings = {.VideoQuality = 5};
  EXPECT_EQ(WideView(DescribeSettings()), WL_TEXT("画質:5 音声:128kbps"));
}

// Target size mode is the longer form because of its MB suffix, and all three numbers are at the
// int32_t minimum, -2147483648, which takes eleven characters. The text from the buffer has to
// equal the freshly composed one, so a cut at the buffer's end would fail.
TEST_F(DescribeSettingsEntry, TheWidestSummaryFitsWhole) {
  ExportSettings = {.AudioBitrate = std::numeric_limits<int32_t>::min(),
                    .UseTargetSize = true,
                    .TargetSizeMB = -1e12,
                    .UseCustomFPS = true,
                    .OutputFPS = std::numeric_limits<int32_t>::min()};
  EXPECT_EQ(WideView(DescribeSettings()), ComposeSummary(ExportSettings));
}

}  // namespace
