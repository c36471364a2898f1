#include "plugin/plugin_entry.h"

#include "settings/plugin_state.h"
#include "settings/settings_file.h"
#include "ui/settings_window.h"

namespace {

void Attach(HINSTANCE instance) {
  PluginState.moduleInstance = instance;
  InitCommonControls();
  LoadSettings();
}

}  // namespace

BOOL PluginEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  try {
    if (reason == DLL_PROCESS_ATTACH) Attach(instance);
    // At process end the windows are going away with the process, so nothing is touched then.
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) UnloadSettingsWindow();
  } catch (...) {
  }
  return TRUE;
}
