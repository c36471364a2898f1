// The settings window opened a hundred times on one host window, closed each way a
// user closes it, by an export the host runs while it is open, and with the summary
// asked for from inside its loop: windows, controls, fonts, threads, descriptors and
// heap memory in use come back to where they were after warm-up.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "platform/testing/fault_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/module_path_control.h"
#include "platform/testing/window_driver.h"
#include "plugin/output_plugin_table.h"
#include "settings/describe_settings.h"
#include "settings/plugin_state.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/host_window.h"
#include "tests/support/scratch_folder.h"
#include "ui/settings_window.h"
#include "win32.h"

namespace {

namespace driver = standin::testing;
namespace fs = std::filesystem;

HINSTANCE const kHostInstance = reinterpret_cast<HINSTANCE>(0x7000);

struct Leftovers {
  int windows, controls, fonts, threads, descriptors;
  bool operator==(const Leftovers&) const = default;
};

Leftovers Now() {
  return {driver::LiveWindowCount(), driver::LiveControlCount(), driver::LiveFontCount(), reliability::ThreadCount(),
          reliability::OpenDescriptorCount()};
}

std::string Describe(const Leftovers& l) {
  return "windows " + std::to_string(l.windows) + ", controls " + std::to_string(l.controls) + ", fonts " +
         std::to_string(l.fonts) + ", threads " + std::to_string(l.threads) + ", descriptors " +
         std::to_string(l.descriptors);
}

class WindowLifetime : public FreshStateTest {};

TEST_F(WindowLifetime, AHundredOpeningsLeaveNothingBehind) {
  ScratchFolder scratch;
  driver::SetModulePath((scratch.Path() / "Wavelark.so").string());
  InitCommonControls();
  ASSERT_NE(RegisterHostWindowClass(kHostInstance, u"ReliabilityHost"), 0);
  const HWND host = CreateWindowExW(0, u"ReliabilityHost", u"Host", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 50, 640,
                                    480, nullptr, nullptr, kHostInstance, nullptr);
  ASSERT_NE(host, nullptr);
  const std::u16string output = standin::FromUtf8((scratch.Path() / "nested.mp4").string());

  auto control = [](int identifier) { return driver::FindControl(OpenSettingsWindow(), identifier); };
  // The ways one opening can end; the last runs an export from inside the window's
  // loop, as a host's own window could when the loop dispatches to it.
  const std::vector<std::function<void()>> endings = {
      [] {},  // the driver presses the close box
      [&] { driver::Click(control(IDCANCEL)); },
      [&] {
        driver::MoveSlider(control(IDC_QUALITY_SLIDER), 55);
        driver::Click(control(IDOK));
      },
      [&] {
        ASSERT_NE(DescribeSettings(), nullptr);
        pump_test::EventLog log;
        pump_test::FakeHost job(log, 32, 24, 30, 1, 2, 48000, 2);
        job.job.savePath = output.c_str();
        EXPECT_TRUE(WavelarkPluginTable.runExport(&job.job));
        EXPECT_EQ(OpenSettingsWindow(), nullptr);
      },
  };
  auto open = [&](int i) {
    driver::QueueUserActions({endings[size_t(i) % endings.size()]});
    EXPECT_TRUE(ShowSettings(host, kHostInstance)) << "opening " << i;
    driver::ClearUserActions();
    EXPECT_EQ(OpenSettingsWindow(), nullptr) << "opening " << i;
    EXPECT_EQ(DisabledHostWindow(), nullptr) << "opening " << i;
    EXPECT_TRUE(IsWindowEnabled(host)) << "opening " << i;
  };
  constexpr int kWarmUp = 24;
  constexpr int kOpenings = 100;
  for (int i = 0; i < kWarmUp; ++i) open(i);
  const Leftovers before = Now();
  const int64_t resident = reliability::ResidentKiB();
  const int64_t heap = reliability::HeapInUseKiB();
  for (int i = 0; i < kOpenings; ++i) open(i);
  const Leftovers after = Now();
  EXPECT_EQ(after, before) << Describe(after) << " against " << Describe(before);
  EXPECT_EQ(driver::FontsDeletedInUse(), 0);
  const int64_t grown = reliability::ResidentKiB() - resident;
  const int64_t heapGrown = reliability::HeapInUseKiB() - heap;
  if (reliability::ResidentMemoryTells()) {
    EXPECT_LE(heapGrown, 64);
  }
  EXPECT_TRUE(driver::TakeMessageBoxes().empty());
  std::printf("window openings: %d after %d warm-up; %s; heap in use %+lld KiB, resident %+lld KiB\n", kOpenings,
              kWarmUp, Describe(after).c_str(), static_cast<long long>(heapGrown), static_cast<long long>(grown));
  DestroyWindow(host);
}

}  // namespace
