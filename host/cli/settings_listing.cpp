/*
 * Prints stored settings for a reader: ListSettings puts a heading above one Row for each entry of
 * the wording table, and Row asks WhyWithoutEffect whether the value counts at present.
 * SummaryInEnglish and LocaleIsJapanese stand apart from the listing and work on their arguments
 * alone.
 */
#include "host/cli/settings_listing.h"

#include <cstdio>

#include "host/cli/setting_effect.h"
#include "host/cli/setting_words.h"

namespace {

std::string Number(double value) {
  char text[32];
  // %g drops trailing zeros: 100.0 prints as "100", 1.5 as "1.5".
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

std::string Row(const SettingWords& words, const ExportSettingsRecord& settings) {
  const SettingKey& key = *words.key;
  const bool on = key.on != nullptr && settings.*key.on;
  // A key has one of three kinds of member: a whole number, a switch, or else the megabytes.
  const std::string value = key.whole != nullptr ? std::to_string(settings.*key.whole)
                            : key.on != nullptr  ? (on ? "1" : "0")
                                                 : Number(settings.*key.megabytes);
  const std::string meaning = on ? words.meaningOn : words.meaning;
  const std::string why = WhyWithoutEffect(key.name, settings);
  // A longer meaning must keep the row within 199 characters, newline included, or snprintf cuts
  // it.
  char text[200];
  // The part from " (" on is dropped, leaving "; no effect in target-size mode"; the switch has a
  // row of its own.
  std::snprintf(text, sizeof text, "  %-14s %-7s %s%s\n", key.name, value.c_str(), meaning.c_str(),
                why.empty() ? "" : ("; no effect " + why.substr(0, why.find(" ("))).c_str());
  return text;
}

}  // namespace

std::string ListSettings(const std::string& settingsFile, const std::string& summary, const ExportSettingsRecord& s) {
  std::string out = "settings file  " + settingsFile + "\nsummary        " + summary + "\n";
  for (const SettingWords& words : AllSettingWords()) out += Row(words, s);
  return out;
}

std::string SummaryInEnglish(const ExportSettingsRecord& s) {
  std::string out =
      s.UseTargetSize ? "target size " + Number(s.TargetSizeMB) + " MB" : "quality " + std::to_string(s.VideoQuality);
  out += ", sound " + std::to_string(s.AudioBitrate) + " kbit/s";
  if (s.UseCustomFPS) out += ", " + std::to_string(s.OutputFPS) + " fps";
  return out;
}

bool LocaleIsJapanese(const char* all, const char* messages, const char* lang) {
  // The first value that is set and not empty decides alone: LC_ALL "en_US.UTF-8" gives false even
  // when LANG is "ja_JP.UTF-8".
  for (const char* value : {all, messages, lang})
    if (value != nullptr && value[0] != '\0') return std::string(value).rfind("ja", 0) == 0;
  return false;
}
