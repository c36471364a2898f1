/*
 * Brings settings into range one value at a time, without shared state; ClampLoadedSettings runs
 * the four rules on its own copy and returns it for LoadSettings to store.
 */
#include "settings/settings_limits.h"

#include <cmath>

int32_t ClampVideoQuality(int32_t value) {
  if (value < kMinVideoQuality) return kMinVideoQuality;
  if (value > kMaxVideoQuality) return kMaxVideoQuality;
  return value;
}

double ClampTargetSizeMB(double value) {
  if (std::isnan(value)) return ExportSettingsRecord{}.TargetSizeMB;
  if (value < kMinTargetSizeMB) return kMinTargetSizeMB;
  if (value > kMaxTargetSizeMB) return kMaxTargetSizeMB;
  return value;
}

int32_t ClampOutputFPS(int32_t value) {
  if (value < kMinOutputFPS) return kMinOutputFPS;
  if (value > kMaxOutputFPS) return kMaxOutputFPS;
  return value;
}

int32_t ChooseAudioBitrate(int32_t value) {
  // There is no rounding to the nearest choice: a value off the list, however close, falls back to
  // the default.
  for (const AudioBitrateChoice& choice : AudioBitrateChoices)
    if (choice.value == value) return value;
  return kDefaultAudioBitrate;
}

ExportSettingsRecord ClampLoadedSettings(ExportSettingsRecord loaded) {
  loaded.VideoQuality = ClampVideoQuality(loaded.VideoQuality);
  loaded.TargetSizeMB = ClampTargetSizeMB(loaded.TargetSizeMB);
  loaded.OutputFPS = ClampOutputFPS(loaded.OutputFPS);
  loaded.AudioBitrate = ChooseAudioBitrate(loaded.AudioBitrate);
  return loaded;
}
