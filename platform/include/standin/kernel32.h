#pragma once
// kernel32 for the Linux stand-in: the module path, the private profile (INI) functions and Sleep.
#include "win32_types.h"

// The library's absolute path in the Windows form ('/' shown as '\'); a null module is the program.
// A module is named by any address inside it, as by its base address on Windows.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size);
// The profile functions read and write one named key of one named section; the forms that
// list or delete (a null section, key or value) are not part of the stand-in: reads then
// give the default, writes FALSE. A file without BOM is UTF-8 (Windows: the ANSI code
// page; the two agree on ASCII); a new file is UTF-8, an existing one keeps its encoding.
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                               LPWSTR returned, DWORD size, LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
// Suspends the calling thread for at least this many milliseconds; 0 gives up the rest of
// its time slice.
void Sleep(DWORD milliseconds);
