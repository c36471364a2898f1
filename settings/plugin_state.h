#pragma once
// Process-wide state shared by the entry routine, the settings file, the export
// run and the settings window. Touched only on the host's thread.
#include "win32.h"

struct PluginStateRecord {
  HINSTANCE moduleInstance = nullptr;  // the library's own module, set at load
  HWND settingsWindow = nullptr;       // the open settings window, or null
  HWND hostWindow = nullptr;           // the host window the open settings window disabled, or null
};

extern PluginStateRecord PluginState;
