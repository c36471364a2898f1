#pragma once
// What the library does when the loader loads and unloads it (the DllMain role).
#include "win32.h"

// reason: DLL_PROCESS_ATTACH, DLL_PROCESS_DETACH, DLL_THREAD_ATTACH or DLL_THREAD_DETACH.
// reserved, at process detach: null when the library is unloaded while the process
// lives on, non-null when the process is ending. Returns TRUE for every reason and lets
// no exception out.
BOOL PluginEntry(HINSTANCE instance, DWORD reason, LPVOID reserved);
