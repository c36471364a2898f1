/*
 * Holds the table of wording for the settings and looks rows up in it. The table is constant and
 * checked at compile time against kSettingKeys, so callers may keep the pointers and spans they
 * get and rely on the order.
 */
#include "host/cli/setting_words.h"

#include <string>

namespace {

// Members left out take their defaults, so a row without actsUnder acts in both modes. A row with
// actsUnder needs otherwise too, and a switch needs meaningOn: WhyWithoutEffect and the settings
// listing build strings from them, which a null pointer does not allow.
constexpr SettingWords kRows[] = {
    {.key = &kVideoQualityKey,
     .range = "an integer from 1 to 100",
     .helpValue = "1..100",
     .help = "quality that sets the video bitrate (default 80)",
     .meaning = "video quality, 1 to 100",
     .actsUnder = &kUseTargetSizeKey,
     .actsWhenOn = false,
     .otherwise = "in target-size mode"},
    {.key = &kAudioBitrateKey,
     .range = "one of 96, 128, 160, 192, 256, 320",
     .helpValue = "N",
     .help = "AAC kbit/s: 96, 128, 160, 192, 256, 320 (default 128)",
     .meaning = "AAC sound, kbit/s"},
    {.key = &kUseTargetSizeKey,
     .range = "0 or 1",
     .helpValue = "0|1",
     .help = "1: the video bitrate comes from TargetSizeMB instead",
     .meaning = "quality mode: VideoQuality sets the video bitrate",
     .meaningOn = "target-size mode: the size sets the video bitrate"},
    {.key = &kTargetSizeMBKey,
     .range = "a number from 1 to 200000",
     .helpValue = "1..200000",
     .help = "file size aimed at, in MB (default 100)",
     .meaning = "file size in MB (2^20 bytes)",
     .actsUnder = &kUseTargetSizeKey,
     .actsWhenOn = true,
     .otherwise = "in quality mode"},
    {.key = &kUseCustomFPSKey,
     .range = "0 or 1",
     .helpValue = "0|1",
     .help = "1: the output is re-timed to OutputFPS",
     .meaning = "the output keeps the timeline's frame rate",
     .meaningOn = "the output is re-timed to OutputFPS"},
    {.key = &kOutputFPSKey,
     .range = "an integer from 1 to 200",
     .helpValue = "1..200",
     .help = "output frame rate while UseCustomFPS is 1 (default 30)",
     .meaning = "output rate, fps",
     .actsUnder = &kUseCustomFPSKey,
     .actsWhenOn = true,
     .otherwise = "with the timeline's own rate"},
};

constexpr bool OneRowForEachKey() {
  // The sizes are compared first, so that the loop cannot index past the shorter table.
  if (std::size(kRows) != kSettingCount) return false;
  for (size_t i = 0; i < kSettingCount; ++i)
    if (kRows[i].key != kSettingKeys[i]) return false;
  return true;
}
static_assert(OneRowForEachKey(), "every setting of the file needs its words here, in the file's order");

}  // namespace

std::span<const SettingWords> AllSettingWords() { return kRows; }

const SettingWords* SettingWordsFor(const std::string& key) {
  // The match is exact in case; the pointer returned refers to the static table.
  for (const SettingWords& row : kRows)
    if (key == row.key->name) return &row;
  return nullptr;
}
