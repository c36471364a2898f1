// Stands in for PluginEntry in a library built from the real entry file, so a test can
// see what the loader glue reports on load and unload. Writes one line per call to
// standard output with write(2), which still works while the process is ending.
#include <unistd.h>

#include <string>

#include "plugin/plugin_entry.h"
#include "standin/utf16_conversion.h"

BOOL PluginEntry(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  std::string line;
  if (reason == DLL_PROCESS_ATTACH) {
    WCHAR path[MAX_PATH] = {};
    GetModuleFileNameW(instance, path, MAX_PATH);
    line = "attach " + standin::ToUtf8(path);
  } else if (reason == DLL_PROCESS_DETACH) {
    line = reserved ? "detach ending" : "detach unloaded";
  } else {
    line = "reason " + std::to_string(reason);
  }
  line += '\n';
  return write(STDOUT_FILENO, line.data(), line.size()) == ssize_t(line.size());
}
