/*
 * Locates the plug-in library, loads it with dlopen and fetches its function table through the
 * exported GetOutputPluginTable, refusing a table without runExport or describeSettings.
 */
#include "host/plugin_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

std::string DefaultPluginPath() {
  char path[PATH_MAX] = {};
  // readlink adds no terminating zero, so the returned length bounds the string. From
  // /opt/w/wavelark-export comes /opt/w/Wavelark.so; if the link cannot be read, the bare file
  // name remains.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string executable = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
  size_t slash = executable.rfind('/');
  return (slash == std::string::npos ? std::string() : executable.substr(0, slash + 1)) + "Wavelark.so";
}

std::string AbsolutePath(const std::string& path) {
  char resolved[PATH_MAX] = {};
  return realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

bool LoadPlugin(const std::string& path, PluginLibrary* library, std::string* error) {
  // A path without a slash would make dlopen search the system's library folders.
  std::string located = path.find('/') == std::string::npos ? "./" + path : path;
  // RTLD_NOW makes an unresolved symbol fail here, not in the middle of an export.
  library->handle = dlopen(located.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown reason");
    return false;
  }
  auto entry = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(library->handle, "GetOutputPluginTable"));
  library->table = entry != nullptr ? entry() : nullptr;
  if (library->table == nullptr || library->table->runExport == nullptr || library->table->describeSettings == nullptr) {
    *error = path + " is not an output plug-in: it offers no complete GetOutputPluginTable";
    // The handle is void after this, so both fields are cleared before the caller sees them.
    dlclose(library->handle);
    *library = {};
    return false;
  }
  return true;
}
