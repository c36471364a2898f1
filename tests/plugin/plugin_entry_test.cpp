/*
 * Drives PluginEntry directly with each of the four notices and checks what it leaves in the
 * plug-in state, the export settings and the windows. The fixture points the module path into a
 * scratch folder, so an attach reads only the settings file a test puts there. Detach tests run
 * inside WhileOpen, during the ShowSettings call, so their checks see the effect of the detach
 * before the close box can act. Recorded call traces prove which platform calls were made, in what
 * order, or that none were.
 */
#include "plugin/plugin_entry.h"

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/testing/fault_control.h"
#include "platform/testing/module_path_control.h"
#include "platform/testing/window_driver.h"
#include "settings/export_settings.h"
#include "settings/plugin_state.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/host_window.h"
#include "tests/support/scratch_folder.h"
#include "ui/settings_window.h"
#include "win32.h"

namespace {

namespace control = standin::testing;
using ::testing::Contains;

HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x7000);
// Only its address matters: a non-null reserved argument marks a detach as process end, a null one
// as unload.
int endingMarker;

class PluginEntryTest : public FreshStateTest {
 protected:
  static void SetUpTestSuite() {
    RegisterHostWindowClass(kModule, u"EntryTestWindow");
    InitCommonControls();
  }
  void SetUp() override {
    folder = scratch.Path();
    // The settings file is looked up beside the module, so this must be set before an attach.
    control::SetModulePath((folder / "Wavelark.so").string());
  }
  void TearDown() override {
    if (IsWindow(hostWindow)) DestroyWindow(hostWindow);
    FreshStateTest::TearDown();
  }

  // Runs `body` while the settings window is open on its disabled host window; the close
  // box then ends the window if it is still open.
  void WhileOpen(std::function<void()> body) {
    hostWindow =
        CreateWindowExW(0, u"EntryTestWindow", u"Host", WS_CAPTION, 0, 0, 400, 300, nullptr, nullptr, kModule, nullptr);
    ASSERT_NE(hostWindow, nullptr);
    // ShowSettings returns only once the window has closed, so the body has to be queued
    // beforehand. A failed ASSERT in this action leaves just the lambda; ShowSettings still runs
    // to its end.
    control::QueueUserActions({[&] {
      settingsWindow = OpenSettingsWindow();
      ASSERT_NE(settingsWindow, nullptr);
      ASSERT_FALSE(IsWindowEnabled(hostWindow));
      body();
    }});
    EXPECT_TRUE(ShowSettings(hostWindow, kModule));
    control::ClearUserActions();
  }

  // The state a host window's procedure that throws while it is enabled again leaves
  // behind: the window gone, its destroy handling cut short, the host still disabled.
  void CloseWithoutGivingTheHostBack() {
    control::ThrowOnCall("EnableWindow", 1);
    DestroyOpenSettingsWindow();
    ASSERT_FALSE(IsWindow(settingsWindow));
    ASSERT_EQ(DisabledHostWindow(), hostWindow);
    ASSERT_FALSE(IsWindowEnabled(hostWindow));
  }

  std::vector<std::string> Detach(LPVOID reserved) {
    // Tracing starts here so that calls the test made earlier, such as its own EnableWindow, do
    // not count as the detach's.
    control::StartTrace();
    EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_DETACH, reserved), TRUE);
    return control::TakeTrace();
  }

  ScratchFolder scratch;
  std::filesystem::path folder;
  HWND hostWindow = nullptr;
  HWND settingsWindow = nullptr;
};

TEST_F(PluginEntryTest, AttachKeepsTheModuleMakesTheTrackbarAvailableAndLoadsTheSettingsOnce) {
  std::ofstream(folder / "Wavelark.ini") << "[Settings]\r\nVideoQuality=55\r\nUseCustomFPS=1\r\nOutputFPS=60\r\n";
  control::StartTrace();
  EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);
  const auto trace = control::TakeTrace();
  EXPECT_EQ(PluginState.moduleInstance, kModule);
  EXPECT_EQ(ExportSettings.VideoQuality, 55);
  EXPECT_TRUE(ExportSettings.UseCustomFPS);
  EXPECT_EQ(ExportSettings.OutputFPS, 60);
  ASSERT_THAT(trace, Contains("InitCommonControls"));
  // The rfind at position 0 is a prefix test, matching any GetPrivateProfile call; the first of
  // them must come after InitCommonControls.
  EXPECT_LT(std::find(trace.begin(), trace.end(), "InitCommonControls") - trace.begin(),
            std::find_if(trace.begin(), trace.end(), [](const std::string& call) {
              return call.rfind("GetPrivateProfile", 0) == 0;
            }) - trace.begin());
  WNDCLASSW trackbar{};
  EXPECT_TRUE(GetClassInfoW(kModule, u"msctls_trackbar32", &trackbar));
}

TEST_F(PluginEntryTest, AttachWithoutASettingsFileGivesTheDefaults) {
  // A value other than the default 80 shows that the attach writes the defaults rather than
  // keeping what was there.
  ExportSettings.VideoQuality = 3;
  EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);
  EXPECT_EQ(ExportSettings.VideoQuality, 80);
  EXPECT_FALSE(ExportSettings.UseCustomFPS);
}

TEST_F(PluginEntryTest, ThreadNoticesDoNothing) {
  WhileOpen([&] {
    control::StartTrace();
    EXPECT_EQ(PluginEntry(kModule, DLL_THREAD_ATTACH, nullptr), TRUE);
    EXPECT_EQ(PluginEntry(kModule, DLL_THREAD_DETACH, nullptr), TRUE);
    EXPECT_TRUE(control::TakeTrace().empty());
    EXPECT_EQ(PluginState.moduleInstance, nullptr);
    EXPECT_EQ(OpenSettingsWindow(), settingsWindow);
  });
}

TEST_F(PluginEntryTest, UnloadClosesTheSettingsWindowAndGivesTheHostItsWindowBack) {
  WhileOpen([&] {
    Detach(nullptr);
    EXPECT_FALSE(IsWindow(settingsWindow));
    EXPECT_TRUE(IsWindowEnabled(hostWindow));
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    EXPECT_EQ(DisabledHostWindow(), nullptr);
  });
}

TEST_F(PluginEntryTest, UnloadGivesBackAHostWindowThatTheClosedWindowCouldNot) {
  WhileOpen([&] {
    // No settings window is left to close, so the detach can find the host only through the
    // recorded handle.
    CloseWithoutGivingTheHostBack();
    Detach(nullptr);
    EXPECT_TRUE(IsWindowEnabled(hostWindow));
    EXPECT_EQ(DisabledHostWindow(), nullptr);
  });
}

TEST_F(PluginEntryTest, UnloadLeavesAnEnabledHostWindowAlone) {
  WhileOpen([&] {
    CloseWithoutGivingTheHostBack();
    EnableWindow(hostWindow, TRUE);
    const auto trace = Detach(nullptr);
    EXPECT_THAT(trace, Contains("IsWindowEnabled"));
    // Contains compares whole entries, so the IsWindowEnabled query does not count as
    // EnableWindow.
    EXPECT_THAT(trace, ::testing::Not(Contains("EnableWindow")));
    EXPECT_TRUE(IsWindowEnabled(hostWindow));
  });
}

TEST_F(PluginEntryTest, ProcessEndTouchesNoWindow) {
  WhileOpen([&] {
    // An empty trace means not even a query such as IsWindowEnabled was made.
    EXPECT_TRUE(Detach(&endingMarker).empty());
    EXPECT_TRUE(IsWindow(settingsWindow));
    EXPECT_FALSE(IsWindowEnabled(hostWindow));
    EXPECT_EQ(OpenSettingsWindow(), settingsWindow);
    EXPECT_EQ(DisabledHostWindow(), hostWindow);
  });
}

TEST_F(PluginEntryTest, NoExceptionLeavesTheEntryRoutine) {
  control::ThrowOnCall("InitCommonControls", 1);
  EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE);
  WhileOpen([&] {
    // This throw strikes during the unload, while the window is open; the entry must still return
    // TRUE.
    control::ThrowOnCall("DestroyWindow", 1);
    EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_DETACH, nullptr), TRUE);
  });
}

}  // namespace
