#pragma once
// One --set Key=Value: a key of the plug-in's settings file and the text written for it.
#include <string>
#include <vector>

#include "settings/export_settings.h"

struct SettingAssignment {
  std::string key;    // spelt as the settings file spells it
  std::string value;  // the text the file receives
};

// Accepts the six keys in any case, each with a number inside the range the plug-in
// keeps it in. false with a one-line reason otherwise.
// The settings' keys, in the plug-in's order.
std::vector<std::string> SettingKeyNames();

bool ParseSettingAssignment(const std::string& text, SettingAssignment* assignment, std::string* error);

// A value for key (spelt as the file spells it), checked as above; a reason begins with
// option, the words the user gave it with ("--quality", "--set VideoQuality").
bool ParseSettingValue(const std::string& key, const std::string& value, const std::string& option,
                       SettingAssignment* assignment, std::string* error);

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
