#pragma once
// The process-wide export settings, their defaults and limits, and the AAC bitrates
// the user can choose from. Loaded once at attach; afterwards only the settings
// window changes the record, and it saves at once.
#include <cstdint>

#include "wchar_type.h"

struct ExportSettingsRecord {
  int32_t VideoQuality = 80;    // 1..100; drives the bitrate in quality mode
  int32_t AudioBitrate = 128;   // kbps, one of AudioBitrateChoices
  bool UseTargetSize = false;   // bitrate from TargetSizeMB instead of VideoQuality
  double TargetSizeMB = 100.0;  // 1.0..200000.0, megabytes of 1,048,576 bytes
  bool UseCustomFPS = false;    // output re-timed to OutputFPS
  int32_t OutputFPS = 30;       // 1..200 frames per second
};

extern ExportSettingsRecord ExportSettings;

inline constexpr int32_t kMinVideoQuality = 1;
inline constexpr int32_t kMaxVideoQuality = 100;
inline constexpr double kMinTargetSizeMB = 1.0;
inline constexpr double kMaxTargetSizeMB = 200000.0;
inline constexpr int32_t kMinOutputFPS = 1;
inline constexpr int32_t kMaxOutputFPS = 200;
inline constexpr int32_t kDefaultAudioBitrate = 128;

struct AudioBitrateChoice {
  int32_t value;  // kbps
  const WCHAR* label;
};

// The last two are labelled as unsupported on Windows 10; otherwise all six are alike.
inline constexpr AudioBitrateChoice AudioBitrateChoices[] = {
    {96, WL_TEXT("96 kbps")},
    {128, WL_TEXT("128 kbps")},
    {160, WL_TEXT("160 kbps")},
    {192, WL_TEXT("192 kbps")},
    {256, WL_TEXT("256 kbps(Win10非対応)")},
    {320, WL_TEXT("320 kbps(Win10非対応)")},
};
