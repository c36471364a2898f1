#include "settings/settings_file.h"

#include <cstdint>

#include "settings/export_settings.h"
#include "settings/number_text.h"
#include "settings/plugin_state.h"
#include "settings/settings_limits.h"
#include "settings/settings_path.h"
#include "win32.h"

namespace {

constexpr const WCHAR* kSection = WL_TEXT("Settings");
// The profile read takes the buffer size in UTF-16 units; at most 31 characters are read.
constexpr DWORD kSizeTextUnits = 32;

int32_t ReadIntegerKey(const WCHAR* key, int32_t defaultValue, const WideText& file) {
  // The platform hands back the low 32 bits as unsigned; as int32 that is the signed value.
  return static_cast<int32_t>(GetPrivateProfileIntW(kSection, key, defaultValue, file.c_str()));
}

void WriteKey(const WCHAR* key, const WideText& value, const WideText& file) {
  WritePrivateProfileStringW(kSection, key, value.c_str(), file.c_str());
}

WideText SwitchText(bool on) { return on ? WL_TEXT("1") : WL_TEXT("0"); }

}  // namespace

WideText SettingsFilePath() {
  WCHAR modulePath[MAX_PATH] = {};
  // Without the library's own path there is no settings file: a bare "Wavelark.ini"
  // would be read from and written into whatever folder the process happens to be in.
  if (GetModuleFileNameW(PluginState.moduleInstance, modulePath, MAX_PATH) == 0) return WideText();
  // Older systems leave a path cut to the buffer without its NUL.
  modulePath[MAX_PATH - 1] = 0;
  return SettingsPathBeside(modulePath);
}

void LoadSettings() {
  try {
    const WideText file = SettingsFilePath();
    if (file.empty()) return;
    const ExportSettingsRecord defaults;
    ExportSettingsRecord loaded;
    loaded.VideoQuality = ReadIntegerKey(WL_TEXT("VideoQuality"), defaults.VideoQuality, file);
    loaded.AudioBitrate = ReadIntegerKey(WL_TEXT("AudioBitrate"), defaults.AudioBitrate, file);
    loaded.UseTargetSize = ReadIntegerKey(WL_TEXT("UseTargetSize"), 0, file) != 0;
    loaded.UseCustomFPS = ReadIntegerKey(WL_TEXT("UseCustomFPS"), 0, file) != 0;
    loaded.OutputFPS = ReadIntegerKey(WL_TEXT("OutputFPS"), defaults.OutputFPS, file);
    WCHAR sizeText[kSizeTextUnits] = {};
    GetPrivateProfileStringW(kSection, WL_TEXT("TargetSizeMB"), WL_TEXT("100.0"), sizeText, kSizeTextUnits,
                             file.c_str());
    sizeText[kSizeTextUnits - 1] = 0;
    loaded.TargetSizeMB = ReadDouble(sizeText);
    ExportSettings = ClampLoadedSettings(loaded);
  } catch (...) {
    // Attach cannot fail: the record keeps what it held, the defaults at attach.
  }
}

void SaveSettings() {
  try {
    const WideText file = SettingsFilePath();
    if (file.empty()) return;
    const ExportSettingsRecord& settings = ExportSettings;
    WriteKey(WL_TEXT("VideoQuality"), DecimalText(settings.VideoQuality), file);
    WriteKey(WL_TEXT("AudioBitrate"), DecimalText(settings.AudioBitrate), file);
    WriteKey(WL_TEXT("UseTargetSize"), SwitchText(settings.UseTargetSize), file);
    WriteKey(WL_TEXT("TargetSizeMB"), FixedText(settings.TargetSizeMB), file);
    WriteKey(WL_TEXT("UseCustomFPS"), SwitchText(settings.UseCustomFPS), file);
    WriteKey(WL_TEXT("OutputFPS"), DecimalText(settings.OutputFPS), file);
  } catch (...) {
    // Saving is silent by design; the record keeps the user's values for this process.
  }
}
