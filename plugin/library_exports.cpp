// The library's entry file: its one export and the loader glue that runs PluginEntry
// when the library is loaded and unloaded.
#include "plugin/output_plugin_table.h"
#include "plugin/plugin_entry.h"

#ifdef _WIN32
#define WAVELARK_EXPORT __declspec(dllexport)
#else
#include <dlfcn.h>
#include <cstdlib>
#define WAVELARK_EXPORT __attribute__((visibility("default")))
#endif

extern "C" WAVELARK_EXPORT const OutputPluginTable* GetOutputPluginTable() { return &WavelarkPluginTable; }

#ifdef _WIN32

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID reserved) {
  return PluginEntry(instance, reason, reserved);
}

#else

namespace {

// The loader's module instance on Windows is the image's base address; dladdr gives
// the same for this library, and the stand-in's GetModuleFileNameW resolves it back.
HINSTANCE ThisLibrary() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&GetOutputPluginTable), &info) == 0) return nullptr;
  return static_cast<HINSTANCE>(info.dli_fbase);
}

// Set by a handler that atexit registers at load. glibc runs a library's atexit
// handlers at exit() before any library destructor, but at dlclose only from the
// library's own __cxa_finalize, which crtbegin's destructor entry calls after this
// library's destructors have run. So the flag is already set in the unload destructor
// exactly when the process is ending.
bool processEnding = false;

void NoteProcessEnding() { processEnding = true; }

__attribute__((constructor)) void OnLoad() {
  std::atexit(NoteProcessEnding);
  PluginEntry(ThisLibrary(), DLL_PROCESS_ATTACH, nullptr);
}

__attribute__((destructor)) void OnUnload() {
  // Any non-null pointer says "the process is ending", as the Windows loader's does.
  static int endingMarker;
  PluginEntry(ThisLibrary(), DLL_PROCESS_DETACH, processEnding ? &endingMarker : nullptr);
}

}  // namespace

#endif
