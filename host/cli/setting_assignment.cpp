/*
 * Checks settings given on the command line and turns them into the key and text for the settings
 * file. ParseSettingAssignment splits Key=Value and finds the key in any case, then hands its
 * proper spelling to ParseSettingValue, which the per-run options can call directly. CheckValue
 * does the number work for both, so a value is judged alike whichever way it came. Refusals put
 * one line in *error and leave the assignment as it was.
 */
#include "host/cli/setting_assignment.h"

#include <strings.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/cli/setting_words.h"
#include "settings/export_settings.h"
#include "settings/setting_keys.h"

namespace {

// The number's text without the blanks around it and without one leading '+': every key
// takes these alike, as the plug-in's own reading of the file does.
std::string Bare(const std::string& text) {
  // " +70 " gives "70". Only one sign goes: "++5" leaves "+5", which the digit tests refuse.
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  std::string bare = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (bare[0] == '+') bare.erase(0, 1);
  return bare;
}

bool AllDigits(const std::string& text) {
  // Empty text must fail here, because strtoll would read it as 0.
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits, or digits with a decimal point and more digits on either side of it.
bool IsDecimal(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return AllDigits(text);
  const std::string whole = text.substr(0, point), fraction = text.substr(point + 1);
  // "1." and ".5" pass, "." does not, and "1.2.3" fails because its fraction "2.3" is not all
  // digits.
  return (whole.empty() || AllDigits(whole)) && (fraction.empty() || AllDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

// A value inside the range the plug-in keeps the key in, so that it keeps it as it is.
bool CheckValue(const SettingKey& key, const std::string& text, std::string* normalized) {
  const std::string bare = Bare(text);
  if (key.kind == SettingKind::kMegabytes) {
    // The form is tested before strtod, which would also take exponents, hexadecimal, "inf" and
    // "nan".
    if (!IsDecimal(bare)) return false;
    const double megabytes = std::strtod(bare.c_str(), nullptr);
    if (megabytes < key.low || megabytes > key.high) return false;
    char formatted[64];
    // The file's text has six decimals: "1.5" is written as "1.500000".
    std::snprintf(formatted, sizeof formatted, "%f", megabytes);
    *normalized = formatted;
    return true;
  }
  if (!AllDigits(bare)) return false;
  // strtoll reports overflow through errno but does not clear it on success, so an ERANGE left by
  // an earlier call would refuse a good number.
  errno = 0;
  const long long value = std::strtoll(bare.c_str(), nullptr, 10);
  if (errno == ERANGE || static_cast<double>(value) < key.low || static_cast<double>(value) > key.high) return false;
  // A bitrate inside the range is still refused unless it is one of AudioBitrateChoices.
  if (key.kind == SettingKind::kBitrate) {
    bool listed = false;
    for (const AudioBitrateChoice& choice : AudioBitrateChoices) listed = listed || choice.value == value;
    if (!listed) return false;
  }
  *normalized = std::to_string(value);
  return true;
}

}  // namespace

std::vector<std::string> SettingKeyNames() {
  std::vector<std::string> names;
  for (const SettingKey* key : kSettingKeys) names.push_back(key->name);
  return names;
}

bool ParseSettingAssignment(const std::string& text, SettingAssignment* assignment, std::string* error) {
  // The first '=' splits; a further one stays in the value, where the number check refuses it.
  size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "--set takes Key=Value, not \"" + text + "\"";
    return false;
  }
  const std::string name = text.substr(0, equals);
  std::string known;
  // The names passed over are collected on the way, so the list is complete when no key matches.
  for (const SettingKey* key : kSettingKeys) {
    if (strcasecmp(name.c_str(), key->name) == 0)
      return ParseSettingValue(key->name, text.substr(equals + 1), std::string("--set ") + key->name, assignment,
                               error);
    known += (known.empty() ? "" : ", ") + std::string(key->name);
  }
  *error = "--set: unknown setting \"" + name + "\" (the settings are " + known + ")";
  return false;
}

bool ParseSettingValue(const std::string& key, const std::string& value, const std::string& option,
                       SettingAssignment* assignment, std::string* error) {
  // This lookup is exact in case, unlike the one for --set.
  const SettingWords* known = SettingWordsFor(key);
  if (known == nullptr) {
    *error = option + ": no such setting";
    return false;
  }
  if (!CheckValue(*known->key, value, &assignment->value)) {
    *error = option + " takes " + known->range + ", not \"" + value + "\"";
    return false;
  }
  assignment->key = known->key->name;
  return true;
}
