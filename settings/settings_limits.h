#pragma once
// The ranges the settings are brought into after loading; the settings window's save
// applies the same ones to what the user typed.
#include <cstdint>

#include "settings/export_settings.h"

int32_t ClampVideoQuality(int32_t value);
// NaN, which fails both comparisons of the range, becomes the default 100.0: it would
// otherwise reach the bitrate arithmetic, the summary and the window.
double ClampTargetSizeMB(double value);
int32_t ClampOutputFPS(int32_t value);
// A value that is none of AudioBitrateChoices becomes the default 128.
int32_t ChooseAudioBitrate(int32_t value);

// All four rules above, in the order loading applies them; the switches pass unchanged.
ExportSettingsRecord ClampLoadedSettings(ExportSettingsRecord loaded);
