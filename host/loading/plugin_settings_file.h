#pragma once
// The settings file of a plug-in folder, outside the plug-in: where it lies, the values a
// run stores in it, and the settings as the plug-in loads them from it.
#include <string>
#include <vector>

#include "host/cli/setting_assignment.h"
#include "settings/export_settings.h"

// The settings file the plug-in at pluginPath reads: Wavelark.ini in its directory.
std::string SettingsFileBeside(const std::string& pluginPath);

// Written through the platform's profile functions, as the plug-in's own save does.
// false with a one-line reason naming the file when it cannot be written; nothing is
// written then when the file system shows the reason before the first key.
bool WriteSettings(const std::string& settingsFile, const std::vector<SettingAssignment>& assignments,
                   std::string* error);

// The six settings as the plug-in loads them from that file: its defaults for missing
// keys, its limits applied (a TargetSizeMB of nan is 100, as in its summary).
ExportSettingsRecord SettingsAsLoaded(const std::string& settingsFile);
