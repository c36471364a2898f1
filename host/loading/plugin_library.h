#pragma once
// Loads the plug-in library the way the editor does and hands back its table; from then
// on the table is the only way into the plug-in.
#include <string>

#include "abi/host_interface.h"

struct PluginLibrary {
  void* handle = nullptr;
  const OutputPluginTable* table = nullptr;
};

// Wavelark.so in the directory of the running executable.
std::string DefaultPluginPath();

// path made absolute against the current folder, symbolic links kept: the plug-in finds
// its settings file beside the path it was loaded by, not beside the link's target.
std::string AbsolutePath(const std::string& path);

// path must be absolute (a bare name would make dlopen search the system's library
// folders). The library stays loaded for the rest of the process.
bool LoadPlugin(const std::string& path, PluginLibrary* library, std::string* error);
