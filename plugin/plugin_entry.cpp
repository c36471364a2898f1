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

// Gives the host back what an open settings window took from it. At process end the
// windows are going away with the process, so nothing is touched then.
void DetachWhileProcessLives() {
  if (PluginState.settingsWindow) {
    DestroyWindow(PluginState.settingsWindow);
    PluginState.settingsWindow = nullptr;
  }
  ReleaseSettingsClass();
  if (PluginState.hostWindow && !IsWindowEnabled(PluginState.hostWindow)) {
    EnableWindow(PluginState.hostWindow, TRUE);
    PluginState.hostWindow = nullptr;
  }
}

}  // namespace

BOOL PluginEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  try {
    if (reason == DLL_PROCESS_ATTACH) Attach(instance);
    if (reason == DLL_PROCESS_DETACH && reserved == nullptr) DetachWhileProcessLives();
  } catch (...) {
  }
  return TRUE;
}
