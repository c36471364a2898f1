/*
 * Checks how the settings file's path is derived from the module's path: everything up to and
 * including the last backslash stays, and Wavelark.ini takes the place of the rest.
 */
#include <gtest/gtest.h>

#include "settings/settings_path.h"

namespace {

TEST(SettingsPathBeside, TakesTheFolderUpToTheLastBackslash) {
  const struct {
    const WCHAR* modulePath;
    const WCHAR* settingsPath;
  } cases[] = {
      {WL_TEXT("C:\\Editor\\Plugins\\Wavelark.dll"), WL_TEXT("C:\\Editor\\Plugins\\Wavelark.ini")},
      {WL_TEXT("\\work\\build\\Wavelark.so"), WL_TEXT("\\work\\build\\Wavelark.ini")},
      {WL_TEXT("C:\\Wavelark.dll"), WL_TEXT("C:\\Wavelark.ini")},
      {WL_TEXT("C:\\dir\\"), WL_TEXT("C:\\dir\\Wavelark.ini")},
      {WL_TEXT("\\\\server\\share\\p.dll"), WL_TEXT("\\\\server\\share\\Wavelark.ini")},
      {WL_TEXT("C:\\設定\\ぽむな.dll"), WL_TEXT("C:\\設定\\Wavelark.ini")},
      // A forward slash is no separator here.
      {WL_TEXT("C:\\a/b/Wavelark.dll"), WL_TEXT("C:\\Wavelark.ini")},
      {WL_TEXT("/usr/lib/Wavelark.so"), WL_TEXT("Wavelark.ini")},
      {WL_TEXT("Wavelark.dll"), WL_TEXT("Wavelark.ini")},
      {WL_TEXT(""), WL_TEXT("Wavelark.ini")},
  };
  for (const auto& c : cases) EXPECT_EQ(SettingsPathBeside(c.modulePath), c.settingsPath);
}

}  // namespace
