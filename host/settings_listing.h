#pragma once
// The settings a plug-in folder holds, as --show-settings prints them: the file, the
// plug-in's own one-line summary, and each key with its value and meaning in English.
#include <string>

#include "settings/export_settings.h"

std::string ListSettings(const std::string& settingsFile, const std::string& summary,
                         const ExportSettingsRecord& settings);
