#include "settings/settings_file.h"

#include "settings/export_settings.h"
#include "settings/plugin_state.h"
#include "settings/settings_path.h"
#include "settings/settings_profile.h"
#include "win32.h"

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
    ExportSettings = ReadSettingsFile(file);
  } catch (...) {
    // Attach cannot fail: the record keeps what it held, the defaults at attach.
  }
}

void SaveSettings() {
  try {
    const WideText file = SettingsFilePath();
    if (file.empty()) return;
    WriteSettingsFile(ExportSettings, file);
  } catch (...) {
    // Saving is silent by design; the record keeps the user's values for this process.
  }
}
