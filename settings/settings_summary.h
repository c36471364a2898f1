#pragma once
// The one-line summary of the settings that the host shows beside the plug-in's name.
#include "settings/export_settings.h"
#include "settings/wide_text_types.h"

// "画質:80 音声:128kbps", "目標:250MB 音声:192kbps FPS:60", ...: the mode with its
// value, the audio bitrate, and the output rate while UseCustomFPS is set.
WideText ComposeSummary(const ExportSettingsRecord& settings);
