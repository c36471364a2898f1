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
