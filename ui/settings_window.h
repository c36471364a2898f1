#pragma once
// The settings window on Win32: a plain window of the class "WavelarkConfig", built in
// code, modal to the host window that asked for it.
#include "win32.h"

// Control identifiers; the save and cancel buttons are IDOK and IDCANCEL.
inline constexpr int IDC_QUALITY_SLIDER = 1001;
inline constexpr int IDC_QUALITY_VALUE = 1002;
inline constexpr int IDC_AUDIO_COMBO = 1003;
inline constexpr int IDC_SIZE_EDIT = 1004;
inline constexpr int IDC_FPS_EDIT = 1005;
inline constexpr int IDC_QUALITY_RADIO = 2001;
inline constexpr int IDC_SIZE_RADIO = 2002;
inline constexpr int IDC_FPS_CHECK = 2003;

// The plug-in table's configuration entry. Brings an open window to the front and returns
// true at once; otherwise disables hostWindow, opens the window and runs its own message
// loop until the window is gone, then returns true. False when the window cannot be made.
// Lets no exception out.
bool ShowSettings(HWND hostWindow, HINSTANCE instance);

// The open settings window, or null.
HWND OpenSettingsWindow();

// The host window that the open settings window disabled and has not yet given back, or null.
HWND DisabledHostWindow();

// Destroys the open settings window, if any, and forgets it; the window's destroy
// handling gives the host window back and ends a running ShowSettings. The plug-in's
// export entry calls it as an export begins.
void DestroyOpenSettingsWindow();

// What an unload while the process lives on takes away: the open window, as
// DestroyOpenSettingsWindow does; the class, which is registered with the host's instance
// and so outlives this library (the next load would find a class whose window procedure
// points into the unloaded image); and, last, the host window's disabling, when the
// window's destroy handling could not give it back. A failing window call reaches the
// caller; the class's own removal lets no exception out.
void UnloadSettingsWindow();

// The window procedure of "WavelarkConfig". Lets no exception out.
LRESULT SettingsWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
