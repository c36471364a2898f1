/*
 * Finds the library beside the running program, makes paths absolute and opens a library down to a
 * checked table, so that a caller who gets true from LoadPlugin can call through the table at
 * once.
 */
#include "host/loading/plugin_library.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

std::string DefaultPluginPath() {
  char path[PATH_MAX] = {};
  // readlink adds no terminator and returns -1 on failure, so the string is cut by the length, and
  // a failure leaves the bare name Wavelark.so.
  ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
  std::string executable = length > 0 ? std::string(path, static_cast<size_t>(length)) : std::string();
  size_t slash = executable.rfind('/');
  return (slash == std::string::npos ? std::string() : executable.substr(0, slash + 1)) + "Wavelark.so";
}

std::string AbsolutePath(const std::string& path) {
  if (!path.empty() && path.front() == '/') return path;
  char folder[PATH_MAX] = {};
  if (getcwd(folder, sizeof folder) == nullptr) return path;
  return std::string(folder) + "/" + path;
}

bool LoadPlugin(const std::string& path, PluginLibrary* library, std::string* error) {
  library->handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library->handle == nullptr) {
    const char* reason = dlerror();
    *error = "cannot load the plug-in " + path + ": " + (reason != nullptr ? reason : "unknown reason");
    return false;
  }
  auto entry = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(library->handle, "GetOutputPluginTable"));
  library->table = entry != nullptr ? entry() : nullptr;
  // StoreSettingsAndLoad and SetUpUnderWindows call these two functions without a test of their
  // own.
  if (library->table == nullptr || library->table->runExport == nullptr ||
      library->table->describeSettings == nullptr) {
    *error = path + " is not an output plug-in: it offers no complete GetOutputPluginTable";
    // Closing may unmap the table, so its pointer is cleared together with the handle.
    dlclose(library->handle);
    *library = {};
    return false;
  }
  return true;
}
