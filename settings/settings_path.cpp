/*
 * Swaps a module's file name for the settings file's: C:\Host\x.dll gives C:\Host\Wavelark.ini.
 */
#include "settings/settings_path.h"

WideText SettingsPathBeside(WideView modulePath) {
  const size_t lastBackslash = modulePath.rfind(WCHAR{'\\'});
  WideText path(lastBackslash == WideView::npos ? WideView() : modulePath.substr(0, lastBackslash + 1));
  path += WL_TEXT("Wavelark.ini");
  return path;
}
