// What LoadSettings and SaveSettings ask of the platform, seen through the stand-in's
// call trace and fault controls (Linux only).
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/fault_control.h"
#include "platform/testing/module_path_control.h"
#include "settings/export_settings.h"
#include "settings/settings_file.h"
#include "standin/utf16_conversion.h"
#include "tests/settings/settings_folder.h"
#include "tests/support/fresh_state_test.h"

namespace {

namespace control = standin::testing;

// Gives each test its own settings folder and the path in the form in which the call trace shows
// it.
class SettingsFileCalls : public FreshStateTest {
 protected:
  // The trace shows paths with backslashes, while IniPath has the slashes of the Linux file
  // system.
  std::string WindowsIniPath() const {
    std::string path = folder.IniPath().string();
    for (char& c : path)
      if (c == '/') c = '\\';
    return path;
  }
  SettingsFolder folder;
};

// The size is read last, as text, because the platform's integer read cannot give a fraction;
// saving writes it fourth. The defaults stand in the calls themselves, so the five keys absent
// from this file get theirs from the platform.
TEST_F(SettingsFileCalls, LoadAsksForThePathOnceReadsSixKeysAndWritesNothing) {
  folder.WriteIni("[Settings]\r\nVideoQuality=50\r\n");
  control::StartTrace();
  LoadSettings();
  const std::string file = WindowsIniPath();
  // The whole trace is compared, so an extra read, a changed order or any traced write fails the
  // test.
  EXPECT_EQ(control::TakeTrace(), (std::vector<std::string>{
                                      "GetModuleFileNameW",
                                      "GetPrivateProfileIntW(Settings,VideoQuality,80," + file + ")",
                                      "GetPrivateProfileIntW(Settings,AudioBitrate,128," + file + ")",
                                      "GetPrivateProfileIntW(Settings,UseTargetSize,0," + file + ")",
                                      "GetPrivateProfileIntW(Settings,UseCustomFPS,0," + file + ")",
                                      "GetPrivateProfileIntW(Settings,OutputFPS,30," + file + ")",
                                      "GetPrivateProfileStringW(Settings,TargetSizeMB,100.0," + file + ")",
                                  }));
  EXPECT_EQ(ExportSettings.VideoQuality, 50);
  // Never cached: the next load asks again.
  LoadSettings();
  // One call for each of the two loads.
  EXPECT_EQ(control::CallCount("GetModuleFileNameW"), 2);
}

TEST_F(SettingsFileCalls, SaveWritesTheSixKeysInOrderToOnePath) {
  // Fields not named here keep their defaults, which is where 128, 0 and 100.000000 below come
  // from.
  ExportSettings = {.VideoQuality = 90, .UseCustomFPS = true, .OutputFPS = 25};
  control::StartTrace();
  SaveSettings();
  const std::string file = WindowsIniPath();
  EXPECT_EQ(control::TakeTrace(), (std::vector<std::string>{
                                      "GetModuleFileNameW",
                                      "WritePrivateProfileStringW(Settings,VideoQuality,90," + file + ")",
                                      "WritePrivateProfileStringW(Settings,AudioBitrate,128," + file + ")",
                                      "WritePrivateProfileStringW(Settings,UseTargetSize,0," + file + ")",
                                      "WritePrivateProfileStringW(Settings,TargetSizeMB,100.000000," + file + ")",
                                      "WritePrivateProfileStringW(Settings,UseCustomFPS,1," + file + ")",
                                      "WritePrivateProfileStringW(Settings,OutputFPS,25," + file + ")",
                                  }));
}

// LoadSettings must have every value before it changes the record. The third integer read,
// UseTargetSize, throws after 50 was already read for VideoQuality, yet the record still holds 7.
TEST_F(SettingsFileCalls, AThrowingReadLeavesTheRecordAsItWas) {
  folder.WriteIni("[Settings]\r\nVideoQuality=50\r\nOutputFPS=24\r\n");
  ExportSettings = {.VideoQuality = 7};
  control::ThrowOnCall("GetPrivateProfileIntW", 3);
  EXPECT_NO_THROW(LoadSettings());
  EXPECT_EQ(ExportSettings.VideoQuality, 7);
  EXPECT_EQ(ExportSettings.OutputFPS, 30);
}

// A write that fails is passed over, but one that throws ends the save. Write 1, VideoQuality,
// fails and write 4, TargetSizeMB, throws, so only writes 2 and 3 reach the file; UseCustomFPS and
// OutputFPS are not tried.
TEST_F(SettingsFileCalls, AFailedOrThrowingWriteGoesUnnoticed) {
  ExportSettings = {.VideoQuality = 60};
  control::FailCall("WritePrivateProfileStringW", 1, E_ACCESSDENIED);
  control::ThrowOnCall("WritePrivateProfileStringW", 4);
  EXPECT_NO_THROW(SaveSettings());
  EXPECT_EQ(folder.ReadIni(), "[Settings]\r\nAudioBitrate=128\r\nUseTargetSize=0\r\n");
  EXPECT_EQ(ExportSettings.VideoQuality, 60);
}

TEST_F(SettingsFileCalls, WithoutTheModulePathNoFileIsReadOrWritten) {
  // The failure has to last through all three calls below, since each asks for the module path
  // anew.
  control::FailCall("GetModuleFileNameW", 0, E_FAIL);
  EXPECT_EQ(SettingsFilePath(), u"");
  ExportSettings.VideoQuality = 42;
  LoadSettings();
  // Without a path the record is kept, unlike with a missing file, which loads the defaults.
  EXPECT_EQ(ExportSettings.VideoQuality, 42);
  SaveSettings();
  EXPECT_EQ(control::CallCount("GetPrivateProfileIntW"), 0);
  EXPECT_EQ(control::CallCount("GetPrivateProfileStringW"), 0);
  EXPECT_EQ(control::CallCount("WritePrivateProfileStringW"), 0);
}

// With no backslash there is no folder part to keep, so the result is a relative name.
TEST_F(SettingsFileCalls, AModulePathWithoutBackslashLeavesTheBareFileName) {
  control::SetModulePath("Wavelark.so");
  EXPECT_EQ(SettingsFilePath(), u"Wavelark.ini");
}

}  // namespace
