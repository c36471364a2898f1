#include "settings/settings_summary.h"

#include <cmath>
#include <cstdint>
#include <limits>

#include "settings/number_text.h"

namespace {

// The integer part of the size, truncated toward zero. Loading keeps the size within
// 1..200000; outside int32 it saturates and NaN shows as 0, so no value is undefined.
int32_t WholeMegabytes(double megabytes) {
  if (std::isnan(megabytes)) return 0;
  if (megabytes <= static_cast<double>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (megabytes >= static_cast<double>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(megabytes);
}

}  // namespace

WideText ComposeSummary(const ExportSettingsRecord& settings) {
  WideText text;
  if (settings.UseTargetSize) {
    text = WL_TEXT("目標:") + DecimalText(WholeMegabytes(settings.TargetSizeMB)) + WL_TEXT("MB 音声:");
  } else {
    text = WL_TEXT("画質:") + DecimalText(settings.VideoQuality) + WL_TEXT(" 音声:");
  }
  text += DecimalText(settings.AudioBitrate) + WL_TEXT("kbps");
  if (settings.UseCustomFPS) text += WL_TEXT(" FPS:") + DecimalText(settings.OutputFPS);
  return text;
}
