#pragma once
// Process-wide state shared by the entry routine, the settings file, the export
// run and the settings window. Touched only on the host's thread.
#include "win32.h"

struct PluginStateRecord {
  HINSTANCE moduleInstance = nullptr;  // the library's own module, set at load
  // Closes the settings window if one is open. The settings window sets it when it opens;
  // the export, which cannot see the window, calls it before anything starts.
  void (*closeSettingsWindow)() = nullptr;
};

extern PluginStateRecord PluginState;
