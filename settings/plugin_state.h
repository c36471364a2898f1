#pragma once
// Process-wide state shared by the entry routine, the settings file and the settings
// window: the library's own module. Touched only on the host's thread.
#include "win32.h"

struct PluginStateRecord {
  HINSTANCE moduleInstance = nullptr;  // the library's own module, set at load
};

extern PluginStateRecord PluginState;
