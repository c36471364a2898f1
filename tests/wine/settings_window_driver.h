#pragma once
// Finds the settings window among this thread's windows and works its controls the way
// a user would: clicks, typed characters, keys, the close box.
#include <windows.h>

#include <string>
#include <vector>

// Control identifiers of the settings window.
enum SettingsControl : int {
  kSaveButton = 1,
  kCancelButton = 2,
  kQualitySlider = 1001,
  kQualityValue = 1002,
  kAudioCombo = 1003,
  kSizeEdit = 1004,
  kFpsEdit = 1005,
  kQualityRadio = 2001,
  kSizeRadio = 2002,
  kFpsCheck = 2003,
};

// This thread's top-level windows of the class "WavelarkConfig".
std::vector<HWND> SettingsWindows();
// The one settings window, or null when none or more than one is open.
HWND SettingsWindow();

HWND Control(int id);
std::wstring WindowText(HWND window);
std::wstring ControlText(int id);
bool Checked(int id);
bool Enabled(int id);
int SliderPosition();

// BM_CLICK: the button sees a press and a release, as from the mouse.
void Click(int id);
// Selects all of the edit's text and types text in its place, one WM_CHAR a character,
// so that the edit's own filter (ES_NUMBER) decides what it takes.
void TypeInto(int id, const std::wstring& text);
// Key down and up, times over, sent to the control (or to the window for id 0).
void PressKey(int id, UINT key, int times = 1);
// The close box: the system command that the title bar's button sends.
void PressCloseBox();

// A plain top-level window standing in for the editor's main window, at the given
// screen rectangle. Destroyed by DestroyHostWindow.
HWND MakeHostWindow(const RECT& where);
void DestroyHostWindow(HWND host);
