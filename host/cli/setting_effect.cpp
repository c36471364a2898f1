/*
 * Compares the switch a setting depends on with the value it needs, both taken from the setting's
 * row.
 */
#include "host/cli/setting_effect.h"

#include "host/cli/setting_words.h"

std::string WhyWithoutEffect(const std::string& key, const ExportSettingsRecord& inForce) {
  const SettingWords* words = SettingWordsFor(key);
  if (words == nullptr || words->actsUnder == nullptr || inForce.*words->actsUnder->on == words->actsWhenOn) return {};
  // The switch holds the opposite of actsWhenOn here: VideoQuality acts at 0, so
  // "(UseTargetSize=1)" is shown.
  return std::string(words->otherwise) + " (" + words->actsUnder->name + "=" + (words->actsWhenOn ? "0" : "1") + ")";
}
