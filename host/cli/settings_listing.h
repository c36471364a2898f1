#pragma once
// The settings a plug-in folder holds, as --show-settings prints them: the file, the
// plug-in's own one-line summary, and each key with its value and meaning in English.
#include <string>

#include "settings/export_settings.h"

std::string ListSettings(const std::string& settingsFile, const std::string& summary,
                         const ExportSettingsRecord& settings);

// The plug-in's summary in English words, as "quality 80, sound 128 kbit/s" or
// "target size 3 MB, sound 160 kbit/s, 12 fps".
std::string SummaryInEnglish(const ExportSettingsRecord& settings);

// Whether the user reads Japanese, as the locale says (LC_ALL, else LC_MESSAGES, else
// LANG): the plug-in's summary then needs no English beside it.
bool LocaleIsJapanese(const char* all, const char* messages, const char* lang);
