/*
 * Converts between the stored export settings and what the settings window shows. InitialFormState
 * fills the controls when the window is built, and ApplySaveSteps uses the two text readers at the
 * end on the way back. Nothing here keeps state.
 */
#include "ui/settings_form.h"

#include <cmath>
#include <limits>

#include "settings/number_text.h"
#include "settings/settings_limits.h"

SettingsFormState InitialFormState(const ExportSettingsRecord& settings) {
  const ModeEnabling mode = EnablingForMode(settings.UseTargetSize);
  return SettingsFormState{
      .qualityRadioChecked = !settings.UseTargetSize,
      .sizeRadioChecked = settings.UseTargetSize,
      .sliderPosition = settings.VideoQuality,
      .sliderEnabled = mode.slider,
      .qualityValueText = DecimalText(settings.VideoQuality),
      .sizeEditText = DecimalText(WholeMegabytes(settings.TargetSizeMB)),
      .sizeEditEnabled = mode.sizeEdit,
      .fpsChecked = settings.UseCustomFPS,
      .fpsEditText = DecimalText(settings.OutputFPS),
      .fpsEditEnabled = settings.UseCustomFPS,
      .audioSelection = AudioSelectionFor(settings.AudioBitrate),
  };
}

int32_t CenteredOrigin(int32_t start, int32_t end, int32_t size) {
  // Narrowing comes before the halving, so an overflowing difference wraps first. An empty span at
  // 0 with size 300 gives -150.
  const int64_t spare = static_cast<int32_t>(static_cast<int64_t>(end) - start - size);
  return static_cast<int32_t>(start + spare / 2);
}

ModeEnabling EnablingForMode(bool useTargetSize) { return ModeEnabling{!useTargetSize, useTargetSize}; }

int32_t WholeMegabytes(double targetSizeMB) {
  // NaN fails both comparisons below and would otherwise reach the cast.
  if (std::isnan(targetSizeMB)) return 0;
  if (targetSizeMB <= static_cast<double>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  if (targetSizeMB >= static_cast<double>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(targetSizeMB);
}

int32_t AudioSelectionFor(int32_t audioBitrate) {
  // An unlisted bitrate shows item 0, and saving then stores that item's value.
  int32_t selection = 0;
  for (int32_t i = 0; i < static_cast<int32_t>(std::size(AudioBitrateChoices)); ++i)
    if (AudioBitrateChoices[i].value == audioBitrate) selection = i;
  return selection;
}

double TargetSizeFromText(WideView text) { return ClampTargetSizeMB(ReadDouble(text)); }

// Called only when the FPS box is ticked; otherwise the stored OutputFPS stays.
int32_t OutputFpsFromText(WideView text) { return ClampOutputFPS(ReadInt(text)); }
