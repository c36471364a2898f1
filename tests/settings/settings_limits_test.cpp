/*
 * Checks the limits put on loaded settings: a table of records goes through ClampLoadedSettings,
 * and each listed bitrate must come back from ChooseAudioBitrate unchanged.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "settings/settings_limits.h"
#include "tests/support/settings_record.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ClampLoadedSettings, BringsEveryFieldIntoRange) {
  // A row names just the fields it changes; the rest keep the record's defaults on both sides.
  // Numbers go to the nearest bound, as 201 fps to 200, but an unlisted bitrate of 100 becomes
  // 128, not the nearer 96. NaN has no nearest bound and becomes 100.0, whatever its sign.
  const struct {
    ExportSettingsRecord loaded;
    ExportSettingsRecord expected;
  } cases[] = {
      {{}, {}},
      {{.VideoQuality = 0}, {.VideoQuality = 1}},
      {{.VideoQuality = -5}, {.VideoQuality = 1}},
      {{.VideoQuality = std::numeric_limits<int32_t>::min()}, {.VideoQuality = 1}},
      {{.VideoQuality = 1}, {.VideoQuality = 1}},
      {{.VideoQuality = 100}, {.VideoQuality = 100}},
      {{.VideoQuality = 101}, {.VideoQuality = 100}},
      {{.OutputFPS = 0}, {.OutputFPS = 1}},
      {{.OutputFPS = 200}, {.OutputFPS = 200}},
      {{.OutputFPS = 201}, {.OutputFPS = 200}},
      {{.AudioBitrate = 96}, {.AudioBitrate = 96}},
      {{.AudioBitrate = 320}, {.AudioBitrate = 320}},
      {{.AudioBitrate = 100}, {.AudioBitrate = 128}},
      {{.AudioBitrate = 0}, {.AudioBitrate = 128}},
      {{.AudioBitrate = -128}, {.AudioBitrate = 128}},
      {{.TargetSizeMB = 0.5}, {.TargetSizeMB = 1.0}},
      {{.TargetSizeMB = 0.0}, {.TargetSizeMB = 1.0}},
      {{.TargetSizeMB = 12.5}, {.TargetSizeMB = 12.5}},
      {{.TargetSizeMB = 200000.0}, {.TargetSizeMB = 200000.0}},
      {{.TargetSizeMB = 200000.5}, {.TargetSizeMB = 200000.0}},
      {{.TargetSizeMB = kInf}, {.TargetSizeMB = 200000.0}},
      {{.TargetSizeMB = -kInf}, {.TargetSizeMB = 1.0}},
      {{.TargetSizeMB = std::nan("")}, {.TargetSizeMB = 100.0}},
      {{.TargetSizeMB = -std::nan("")}, {.TargetSizeMB = 100.0}},
      // The switches carry over whatever the values are.
      {{.VideoQuality = 500, .UseTargetSize = true, .UseCustomFPS = true, .OutputFPS = -1},
       {.VideoQuality = 100, .UseTargetSize = true, .UseCustomFPS = true, .OutputFPS = 1}},
  };
  int row = 0;
  for (const auto& c : cases) {
    // Rows count from zero, so a failure in row 3 means the int32 minimum.
    SCOPED_TRACE("row " + std::to_string(row++));
    ExpectSettingsRecord(ClampLoadedSettings(c.loaded), c.expected);
  }
}

// Reads the choices from the table itself, so a bitrate added there is covered without an edit
// here.
TEST(ChooseAudioBitrate, KeepsEveryListedChoice) {
  for (const AudioBitrateChoice& choice : AudioBitrateChoices)
    EXPECT_EQ(ChooseAudioBitrate(choice.value), choice.value);
}

}  // namespace
