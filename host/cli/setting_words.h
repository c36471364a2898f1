#pragma once
// What the command line says of each setting of the plug-in's file: one row for each of
// kSettingKeys, in its order.
#include <span>

#include "settings/setting_keys.h"

struct SettingWords {
  const SettingKey* key;
  const char* range;                // "an integer from 1 to 100", in a refusal
  const char* helpValue;            // "1..100", after "VideoQuality=" in --help
  const char* help;                 // the rest of its line in --help
  const char* meaning;              // in --show-settings; for a switch, while it is 0
  const char* meaningOn = nullptr;  // for a switch, while it is 1
  // The switch the setting acts under, and at which value; null: it always acts.
  const SettingKey* actsUnder = nullptr;
  bool actsWhenOn = false;
  const char* otherwise = nullptr;  // the mode or rate in which it has no effect: "in quality mode"
};

std::span<const SettingWords> AllSettingWords();

// The row of the key spelt as the file spells it; null for none.
const SettingWords* SettingWordsFor(const std::string& key);
