#include "settings/settings_profile.h"

#include <cstdint>

#include "settings/number_text.h"
#include "settings/setting_keys.h"
#include "settings/settings_limits.h"
#include "win32.h"

namespace {

// The profile read takes the buffer size in UTF-16 units; at most 31 characters are read.
constexpr DWORD kTextUnits = 32;

void ReadNumberKey(const SettingKey& key, const WideText& file, ExportSettingsRecord* loaded) {
  const ExportSettingsRecord defaults;
  // The platform hands back the low 32 bits as unsigned; as int32 that is the signed value.
  const auto read = [&](int32_t defaultValue) {
    return static_cast<int32_t>(GetPrivateProfileIntW(kSettingsSection, key.fileName, defaultValue, file.c_str()));
  };
  if (key.whole != nullptr) loaded->*key.whole = read(defaults.*key.whole);
  if (key.on != nullptr) loaded->*key.on = read(defaults.*key.on ? 1 : 0) != 0;
}

void ReadTextKey(const SettingKey& key, const WideText& file, ExportSettingsRecord* loaded) {
  WCHAR text[kTextUnits] = {};
  GetPrivateProfileStringW(kSettingsSection, key.fileName, key.defaultText, text, kTextUnits, file.c_str());
  text[kTextUnits - 1] = 0;
  loaded->*key.megabytes = ReadDouble(text);
}

WideText ValueText(const SettingKey& key, const ExportSettingsRecord& settings) {
  if (key.whole != nullptr) return DecimalText(settings.*key.whole);
  if (key.on != nullptr) return settings.*key.on ? WL_TEXT("1") : WL_TEXT("0");
  return FixedText(settings.*key.megabytes);
}

}  // namespace

ExportSettingsRecord ReadSettingsFile(const WideText& file) {
  ExportSettingsRecord loaded;
  // The numbers first, then the text, as the plug-in has always asked for them.
  for (const SettingKey* key : kSettingKeys)
    if (key->kind != SettingKind::kMegabytes) ReadNumberKey(*key, file, &loaded);
  for (const SettingKey* key : kSettingKeys)
    if (key->kind == SettingKind::kMegabytes) ReadTextKey(*key, file, &loaded);
  return ClampLoadedSettings(loaded);
}

void WriteSettingsFile(const ExportSettingsRecord& settings, const WideText& file) {
  for (const SettingKey* key : kSettingKeys)
    WritePrivateProfileStringW(kSettingsSection, key->fileName, ValueText(*key, settings).c_str(), file.c_str());
}
