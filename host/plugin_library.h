#pragma once
// Loads the plug-in library the way the editor does and hands back its table; from then
// on the table is the only way into the plug-in.
#include <string>

#include "plugin/host_interface.h"

struct PluginLibrary {
  void* handle = nullptr;
  const OutputPluginTable* table = nullptr;
};

// Wavelark.so in the directory of the running executable.
std::string DefaultPluginPath();

// The absolute form of path, or path itself when it cannot be resolved.
std::string AbsolutePath(const std::string& path);

// The library stays loaded for the rest of the process.
bool LoadPlugin(const std::string& path, PluginLibrary* library, std::string* error);
