#pragma once
// kernel32 for the Linux stand-in: the module path and the private profile (INI) functions.
#include "win32_types.h"

// The library's absolute path in the Windows form ('/' shown as '\'); a null module is the program.
// A module is named by any address inside it, as by its base address on Windows.
DWORD GetModuleFileNameW(HMODULE module, LPWSTR filename, DWORD size);
UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT defaultValue, LPCWSTR fileName);
DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue,
                               LPWSTR returned, DWORD size, LPCWSTR fileName);
BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR fileName);
