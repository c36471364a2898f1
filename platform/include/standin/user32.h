#pragma once
// user32, gdi32 and comctl32 for the Linux stand-in: a headless window system.
#include "win32_types.h"

#define MB_OK 0x00000000u
#define MB_ICONERROR 0x00000010u
#define IDOK 1

// Writes caption and text to standard error as UTF-8, records them for tests, returns IDOK.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
BOOL DestroyWindow(HWND window);
BOOL EnableWindow(HWND window, BOOL enable);
BOOL IsWindowEnabled(HWND window);
void InitCommonControls();
