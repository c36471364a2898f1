// Every stand-in operation that the entry points other than RunExport reach (the entry
// routine at load and at unload, ShowSettings with its window and save) made to throw,
// and separately to fail, at each of its calls; DescribeSettings and GetOutputPluginTable
// with every operation throwing. No
// exception leaves, the window is gone and the host window enabled afterwards, and the
// next opening of the window works. RunExport has the same sweep in the fault-point test.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "abi/host_interface.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/module_path_control.h"
#include "platform/testing/window_driver.h"
#include "plugin/plugin_entry.h"
#include "settings/describe_settings.h"
#include "settings/plugin_state.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/host_window.h"
#include "tests/support/scratch_folder.h"
#include "ui/settings_window.h"
#include "win32.h"

extern "C" const OutputPluginTable* GetOutputPluginTable();

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

HINSTANCE const kHostInstance = reinterpret_cast<HINSTANCE>(0x7000);
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x7100);

HWND Control(int identifier) { return control::FindControl(OpenSettingsWindow(), identifier); }

class EntryExceptions : public FreshStateTest {
 protected:
  static void SetUpTestSuite() {
    InitCommonControls();
    RegisterHostWindowClass(kHostInstance, u"ReliabilityHost");
  }

  void SetUp() override {
    control::SetModulePath((scratch.Path() / "Wavelark.so").string());
    reliability::WriteFile(scratch.Path() / "Wavelark.ini", "[Settings]\r\nVideoQuality=50\r\nOutputFPS=24\r\n");
    PluginState.moduleInstance = kModule;
    host = CreateWindowExW(0, u"ReliabilityHost", u"Host", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, 100, 50, 640, 480,
                           nullptr, nullptr, kHostInstance, nullptr);
    ASSERT_NE(host, nullptr);
    // The first opening registers the window class, once per load and never again
    // (a failed registration is not retried), so the sweep starts after it.
    ASSERT_TRUE(Open({}));
  }

  void TearDown() override {
    FreshStateTest::TearDown();
    DestroyWindow(host);
  }

  // Opens the window on the host; the user does `actions`, then presses the close box.
 public:
  bool Open(std::vector<control::UserAction> actions) {
    control::QueueUserActions(std::move(actions));
    const bool shown = ShowSettings(host, kHostInstance);
    control::ClearUserActions();
    return shown;
  }

  struct Counts {
    int windows, controls, fonts;
    bool operator==(const Counts&) const = default;
  };
  static Counts Live() { return {control::LiveWindowCount(), control::LiveControlCount(), control::LiveFontCount()}; }

  // What every entry point must leave, however it ended: the window gone, the host
  // window enabled, the next opening working; and, unless the platform itself failed to
  // destroy something, no window, control or font more than before.
 protected:
  void ExpectTidy(const Counts& before, bool hostEnabled, bool countsReturn) {
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    // A throw out of the host window's own procedure while EnableWindow gives it back
    // leaves the handle recorded though the window is enabled; the next opening
    // records its own.
    if (countsReturn) {
      EXPECT_EQ(DisabledHostWindow(), nullptr);
    }
    if (hostEnabled) {
      EXPECT_TRUE(IsWindowEnabled(host));
    }
    if (countsReturn) {
      const Counts after = Live();
      EXPECT_EQ(after.windows, before.windows);
      EXPECT_EQ(after.controls, before.controls);
      EXPECT_EQ(after.fonts, before.fonts);
    }
    EXPECT_EQ(control::FontsDeletedInUse(), 0);
    bool opened = false;
    EXPECT_TRUE(Open({[&] { opened = OpenSettingsWindow() != nullptr; }})) << "the next opening failed";
    EXPECT_TRUE(opened);
  }

  ScratchFolder scratch;
  HWND host = nullptr;
};

struct Scenario {
  const char* name;
  std::function<void(EntryExceptions&)> run;  // calls one entry point; any result is allowed
};

// The calls of one clean run of `run`, as (operation, call) pairs.
std::vector<std::pair<std::string, int>> CallsOf(const std::function<void()>& run) {
  control::ResetControls();
  run();
  std::vector<std::pair<std::string, int>> calls;
  for (const std::string& operation : control::OperationsSeen()) {
    const int n = control::CallCount(operation);
    std::set<int> picks = {1, 2, n, std::max(1, n / 2)};
    if (reliability::FullSweep())
      for (int k = 1; k <= n; ++k) picks.insert(k);
    for (int k : picks)
      if (k <= n) calls.emplace_back(operation, k);
  }
  control::ResetControls();
  return calls;
}

TEST_F(EntryExceptions, NoThrowOrFailureAtAnyCallLeavesAnEntryPoint) {
  const std::vector<Scenario> scenarios = {
      {"entry routine: load",
       [](EntryExceptions&) { EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_ATTACH, nullptr), TRUE); }},
      {"entry routine: unload with the window open",
       [](EntryExceptions& t) {
         t.Open({[] { EXPECT_EQ(PluginEntry(kModule, DLL_PROCESS_DETACH, nullptr), TRUE); }});
       }},
      {"ShowSettings: edit and save",
       [](EntryExceptions& t) {
         t.Open({[] { control::Click(Control(IDC_SIZE_RADIO)); },
                 [] { control::TypeText(Control(IDC_SIZE_EDIT), u"12"); },
                 [] { control::Click(Control(IDC_FPS_CHECK)); }, [] { control::Click(Control(IDOK)); }});
       }},
      {"ShowSettings: cancel", [](EntryExceptions& t) { t.Open({[] { control::Click(Control(IDCANCEL)); }}); }},
  };
  int tried = 0;
  int survived = 0;
  std::set<std::string> reached;
  for (const Scenario& s : scenarios) {
    const auto calls = CallsOf([&] { s.run(*this); });
    ASSERT_FALSE(calls.empty()) << s.name;
    for (bool throws : {true, false}) {
      for (const auto& [operation, call] : calls) {
        const std::string name =
            std::string(s.name) + ": " + (throws ? "throw at " : "fail ") + operation + " call " + std::to_string(call);
        SCOPED_TRACE(name);
        reached.insert(operation);
        const int before = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        control::ResetControls();
        const Counts live = Live();
        if (throws)
          control::ThrowOnCall(operation, call);
        else
          control::FailCall(operation, call, E_FAIL);
        EXPECT_NO_THROW(s.run(*this));
        control::ResetControls();
        // A throw from a Win32 call is a test's invention: it proves no exception
        // leaves, and may strand what the interrupted call was handing over. A failed
        // destruction keeps its object, a failed enabling leaves the host disabled, and
        // the window keeps its font in its user data, so a failed store loses it.
        static const std::set<std::string> keeping = {"DestroyWindow", "DeleteObject", "EnableWindow",
                                                      "SetWindowLongPtrW"};
        ExpectTidy(live, operation != "EnableWindow", !throws && keeping.count(operation) == 0);
        ++tried;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() == before) ++survived;
      }
    }
  }
  // GetOutputPluginTable and DescribeSettings call no platform operation: with every
  // operation throwing they still work, and nothing was called.
  control::ResetControls();
  for (const std::string& operation : reached) control::ThrowOnCall(operation, 0);
  const OutputPluginTable* table = nullptr;
  EXPECT_NO_THROW(table = GetOutputPluginTable());
  EXPECT_EQ(table, GetOutputPluginTable());
  const WCHAR* summary = nullptr;
  EXPECT_NO_THROW(summary = DescribeSettings());
  ASSERT_NE(summary, nullptr);
  EXPECT_NE(summary[0], 0);
  EXPECT_TRUE(control::OperationsSeen().empty());
  control::ResetControls();
  std::printf("entry points: %d thrown or failed calls survived of %d tried, over %zu operations\n", survived, tried,
              reached.size());
}

}  // namespace
