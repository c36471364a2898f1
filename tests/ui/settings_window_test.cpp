/*
 * Drives the settings window with scripted user actions and checks its layout, its order of calls,
 * what it stores and what it leaves behind. Open queues the actions and calls ShowSettings, which
 * runs until the window has closed. Checks on the open window therefore sit inside the actions,
 * and checks on the stored record and the file come after the call. SetUp points the module path
 * into a scratch folder, so Wavelark.ini is looked for there. It also notes the live windows,
 * controls and fonts, and TearDown expects the same numbers once the host window is gone.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "platform/testing/fault_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/module_path_control.h"
#include "platform/testing/window_driver.h"
#include "plugin/output_plugin_table.h"
#include "plugin/plugin_entry.h"
#include "settings/export_settings.h"
#include "settings/plugin_state.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/host_window.h"
#include "tests/support/scratch_folder.h"
#include "ui/settings_window.h"

namespace {

namespace driver = standin::testing;
namespace fs = std::filesystem;

// The two handles differ so that a test can tell whose instance was used: the settings window and
// its class carry the host's, the controls inside it the module's.
HINSTANCE const kHostInstance = reinterpret_cast<HINSTANCE>(0x7000);
HINSTANCE const kModule = reinterpret_cast<HINSTANCE>(0x7100);

// Lives as long as the test program.
const fs::path& Folder() {
  static const ScratchFolder folder;
  return folder.Path();
}

fs::path SettingsFile() { return Folder() / "Wavelark.ini"; }

// A file that cannot be opened gives an empty string, so a search for a key in it fails and the
// test reports it.
std::string FileText() {
  std::ifstream file(SettingsFile());
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// The handles are looked up at each use, because the actions are written down before the window
// they act on exists.
HWND Settings() { return OpenSettingsWindow(); }
HWND Control(int identifier) { return driver::FindControl(OpenSettingsWindow(), identifier); }

// A handle that cannot be inspected reads as empty text.
std::u16string TextOf(HWND window) { return driver::Inspect(window).value_or(driver::WindowSnapshot{}).text; }

// The fixture owns host. A test that destroys it has to put a new window in its place, since
// TearDown checks that host is enabled and then destroys it.
class SettingsWindow : public FreshStateTest {
 protected:
  static void SetUpTestSuite() {
    // Registers the common control classes, among them the trackbar that the settings window
    // creates.
    InitCommonControls();
    // Done once for the whole suite, because registering the same name a second time would give 0.
    ASSERT_NE(RegisterHostWindowClass(kHostInstance, u"TestHost"), 0);
  }
  void SetUp() override {
    driver::SetModulePath((Folder() / "Wavelark.dll").string());
    // The base's constructor has just cleared PluginState, so the instance has to be set again for
    // each test.
    PluginState.moduleInstance = kModule;
    // The scratch folder is shared by all the tests here, and several of them check that no file
    // was written.
    fs::remove(SettingsFile());
    // Counted before the host is made, so that TearDown can ask for exactly these numbers after
    // destroying it.
    windows = driver::LiveWindowCount();
    controls = driver::LiveControlCount();
    fonts = driver::LiveFontCount();
    host = MakeHost(100, 50, 640, 480);
  }
  void TearDown() override {
    // The base goes first so that a fault planned by the test, such as a failing CreateWindowExW,
    // cannot strike the checks and calls below.
    FreshStateTest::TearDown();
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    EXPECT_EQ(DisabledHostWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(host));
    DestroyWindow(host);
    EXPECT_EQ(driver::LiveWindowCount(), windows);
    EXPECT_EQ(driver::LiveControlCount(), controls);
    EXPECT_EQ(driver::LiveFontCount(), fonts);
    EXPECT_EQ(driver::FontsDeletedInUse(), 0);
  }
  static HWND MakeHost(int x, int y, int width, int height) {
    return CreateWindowExW(0, u"TestHost", u"Host", WS_CAPTION | WS_SYSMENU | WS_VISIBLE, x, y, width, height, nullptr,
                           nullptr, kHostInstance, nullptr);
  }
  // Opens the window on `host`; the user does `actions`, one per wait, and then presses
  // the close box unless an action closed the window first.
  bool Open(std::vector<driver::UserAction> actions) {
    driver::QueueUserActions(std::move(actions));
    return ShowSettings(host, kHostInstance);
  }
  int windows = 0;
  int controls = 0;
  int fonts = 0;
  HWND host = nullptr;
};

// What one child control should look like. rect holds edges and not a size: {10, 10, 110, 30} is
// 100 wide and 20 high. font tells whether the control should carry the window's font or none at
// all.
struct ControlRow {
  const char16_t* className;
  const char16_t* text;
  DWORD style;
  RECT rect;
  int identifier;
  bool font;
};

// The rows are compared by index with the window's children, so a control that is added or moved
// in the window needs its row at the same place in this table.
TEST_F(SettingsWindow, OpensCentredOnTheDisabledHostWithItsSeventeenControls) {
  const ControlRow rows[] = {
      {u"BUTTON", u"画質指定", 0x50020009, {10, 10, 110, 30}, 2001, true},
      {u"BUTTON", u"ファイルサイズ指定", 0x50000009, {120, 10, 270, 30}, 2002, true},
      {u"STATIC", u"画質:", 0x50000000, {10, 40, 90, 60}, 0, true},
      {u"msctls_trackbar32", u"", 0x50000001, {90, 37, 240, 62}, 1001, false},
      {u"STATIC", u"80", 0x50000000, {250, 40, 280, 60}, 1002, true},
      {u"STATIC", u"目標サイズ(MB):", 0x50000000, {10, 70, 110, 90}, 0, true},
      {u"EDIT", u"100", 0x50802000, {115, 67, 195, 89}, 1004, true},
      {u"STATIC", u"", 0x50000010, {10, 95, 280, 96}, 0, false},
      {u"BUTTON", u"出力動画のフレームレート(fps)を指定する", 0x50000003, {10, 105, 260, 125}, 2003, true},
      {u"STATIC", u"FPS:", 0x50000000, {30, 130, 60, 150}, 0, true},
      {u"EDIT", u"30", 0x50802000, {65, 127, 145, 149}, 1005, true},
      {u"STATIC", u"(1-200)", 0x50000000, {150, 130, 210, 150}, 0, true},
      {u"STATIC", u"", 0x50000010, {10, 155, 280, 156}, 0, false},
      {u"STATIC", u"音声ビットレート:", 0x50000000, {10, 165, 130, 185}, 0, true},
      {u"COMBOBOX", u"", 0x50000003, {120, 162, 270, 262}, 1003, true},
      {u"BUTTON", u"保存", 0x50000001, {70, 195, 130, 220}, 1, true},
      {u"BUTTON", u"キャンセル", 0x50000000, {140, 195, 210, 220}, 2, true},
  };
  // Shows that the action really ran; without it, a window that never waited for the user would
  // pass with nothing checked.
  bool checked = false;
  ASSERT_TRUE(Open({[&] {
    checked = true;
    const auto window = driver::Inspect(Settings());
    ASSERT_TRUE(window);
    EXPECT_EQ(window->className, u"WavelarkConfig");
    EXPECT_EQ(window->text, u"MP4出力設定");
    EXPECT_EQ(window->style, 0x00C80000u);
    EXPECT_EQ(window->exStyle, 0u);
    EXPECT_EQ(window->rect.left, 270);  // 100 + (640 - 300) / 2
    EXPECT_EQ(window->rect.top, 155);   // 50 + (480 - 270) / 2
    EXPECT_EQ(window->rect.right - window->rect.left, 300);
    EXPECT_EQ(window->rect.bottom - window->rect.top, 270);
    EXPECT_EQ(window->owner, host);
    EXPECT_EQ(window->instance, kHostInstance);
    EXPECT_TRUE(window->visible);
    EXPECT_FALSE(IsWindowEnabled(host));
    EXPECT_EQ(DisabledHostWindow(), host);

    const std::vector<HWND> children = driver::Children(Settings());
    // A wrong count ends the action here, before rows could be read past its end.
    ASSERT_EQ(children.size(), std::size(rows));
    // The first child's font is the reference. Comparing handles, not just properties, shows that
    // the controls share one font instead of each having its own.
    const HFONT font = driver::Inspect(children[0])->font;
    const auto fontInfo = driver::InspectFont(font);
    ASSERT_TRUE(fontInfo);
    EXPECT_EQ(fontInfo->height, -12);
    EXPECT_EQ(fontInfo->weight, FW_NORMAL);
    EXPECT_EQ(fontInfo->charSet, static_cast<DWORD>(DEFAULT_CHARSET));
    EXPECT_EQ(fontInfo->quality, static_cast<DWORD>(CLEARTYPE_QUALITY));
    EXPECT_EQ(fontInfo->faceName, u"Segoe UI");
    EXPECT_EQ(fontInfo->width + fontInfo->escapement + fontInfo->orientation, 0);
    EXPECT_EQ(fontInfo->italic + fontInfo->underline + fontInfo->strikeOut + fontInfo->pitchAndFamily, 0u);
    for (size_t i = 0; i < children.size(); ++i) {
      const auto control = driver::Inspect(children[i]);
      const ControlRow& row = rows[i];
      EXPECT_EQ(control->className, row.className) << i;
      EXPECT_EQ(control->text, row.text) << i;
      EXPECT_EQ(control->style, row.style) << i;
      EXPECT_EQ(control->rect.left, row.rect.left) << i;
      EXPECT_EQ(control->rect.top, row.rect.top) << i;
      EXPECT_EQ(control->rect.right, row.rect.right) << i;
      EXPECT_EQ(control->rect.bottom, row.rect.bottom) << i;
      EXPECT_EQ(control->identifier, row.identifier) << i;
      EXPECT_EQ(control->font, row.font ? font : nullptr) << i;
      EXPECT_EQ(control->instance, kModule) << i;
    }
    const auto slider = driver::Inspect(Control(IDC_QUALITY_SLIDER));
    EXPECT_EQ(slider->rangeMin, 1);
    EXPECT_EQ(slider->rangeMax, 100);
    EXPECT_EQ(slider->position, 80);
    EXPECT_TRUE(slider->enabled);
    // The default record uses the quality setting and no custom frame rate, so both edit boxes
    // start out disabled.
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_SIZE_EDIT)));
    EXPECT_FALSE(IsWindowEnabled(Control(IDC_FPS_EDIT)));
    EXPECT_EQ(driver::Inspect(Control(IDC_QUALITY_RADIO))->check, BST_CHECKED);
    EXPECT_EQ(driver::Inspect(Control(IDC_SIZE_RADIO))->check, BST_UNCHECKED);
    EXPECT_EQ(driver::Inspect(Control(IDC_FPS_CHECK))->check, BST_UNCHECKED);
    const auto list = driver::Inspect(Control(IDC_AUDIO_COMBO));
    EXPECT_EQ(list->items, (std::vector<std::u16string>{u"96 kbps", u"128 kbps", u"160 kbps", u"192 kbps",
                                                        u"256 kbps(Win10非対応)", u"320 kbps(Win10非対応)"}));
    // Index 1 is 128 kbps, the entry that the default record selects.
    EXPECT_EQ(list->selection, 1);
  }}));
  EXPECT_TRUE(checked);

  // The class stays registered after the window has closed, so it can still be asked about here.
  WNDCLASSW windowClass{};
  ASSERT_TRUE(GetClassInfoW(kHostInstance, u"WavelarkConfig", &windowClass));
  EXPECT_EQ(windowClass.style, 3u);
  EXPECT_EQ(windowClass.lpfnWndProc, &SettingsWindowProc);
  EXPECT_EQ(windowClass.cbClsExtra + windowClass.cbWndExtra, 0);
  EXPECT_EQ(windowClass.hInstance, kHostInstance);
  EXPECT_EQ(windowClass.hIcon, nullptr);
  EXPECT_EQ(windowClass.hCursor, LoadCursorW(nullptr, IDC_ARROW));
  EXPECT_EQ(windowClass.hbrBackground, reinterpret_cast<HBRUSH>(16));
}

// The operations of interest, in the order the window made them.
std::vector<std::string> TracedCalls() {
  // Calls with other names are dropped, so the expected lists need to change only when one of
  // these operations does.
  static const std::vector<std::string> kept = {"GetWindowRect", "EnableWindow",    "CreateWindowExW",
                                                "CreateFontW",   "SendMessageW",    "ShowWindow",
                                                "UpdateWindow",  "GetDlgItemTextW", "WritePrivateProfileStringW",
                                                "DestroyWindow", "DeleteObject"};
  std::vector<std::string> calls;
  for (const std::string& call : driver::TakeTrace()) {
    // The name ends at the first parenthesis: CreateWindowExW(EDIT, 1004) gives CreateWindowExW. A
    // line without one is taken whole.
    const std::string name = call.substr(0, call.find('('));
    // Profile writes lose their arguments, so a test can count them without fixing which key is
    // written when.
    if (std::find(kept.begin(), kept.end(), name) != kept.end())
      calls.push_back(name == "WritePrivateProfileStringW" ? name : call);
  }
  return calls;
}

std::vector<std::string> Repeat(const std::string& call, int times) { return std::vector<std::string>(times, call); }

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

// Each group in the expected list is mostly one control with the calls that follow its creation.
// The last group holds the rule in the test's name: the host must be enabled before the window is
// destroyed, or Windows could not activate it and might bring another program to the front. The
// font goes last, when no control uses it any more.
TEST_F(SettingsWindow, BuildsInOrderAndGivesTheHostBackBeforeTheWindowGoes) {
  const std::string setFont = "SendMessageW(0x0030)";
  const std::string setCheck = "SendMessageW(0x00F1)";
  // Started before Open, so the list covers the window's whole life from the first look at the
  // host to the release of the font.
  driver::StartTrace();
  ASSERT_TRUE(Open({[] { driver::Click(Control(IDCANCEL)); }}));
  EXPECT_EQ(TracedCalls(),
            Joined({{"GetWindowRect", "EnableWindow", "CreateWindowExW(WavelarkConfig, 0)", "CreateFontW"},
                    {"CreateWindowExW(BUTTON, 2001)", setFont, setCheck},
                    {"CreateWindowExW(BUTTON, 2002)", setFont, setCheck},
                    {"CreateWindowExW(STATIC, 0)", setFont},
                    {"CreateWindowExW(msctls_trackbar32, 1001)", "SendMessageW(0x0406)", "SendMessageW(0x0405)",
                     "EnableWindow"},
                    {"CreateWindowExW(STATIC, 1002)", setFont},
                    {"CreateWindowExW(STATIC, 0)", setFont},
                    {"CreateWindowExW(EDIT, 1004)", setFont, "EnableWindow"},
                    {"CreateWindowExW(STATIC, 0)"},
                    {"CreateWindowExW(BUTTON, 2003)", setFont, setCheck},
                    {"CreateWindowExW(STATIC, 0)", setFont},
                    {"CreateWindowExW(EDIT, 1005)", setFont, "EnableWindow"},
                    {"CreateWindowExW(STATIC, 0)", setFont},
                    {"CreateWindowExW(STATIC, 0)"},
                    {"CreateWindowExW(STATIC, 0)", setFont},
                    {"CreateWindowExW(COMBOBOX, 1003)", setFont},
                    Repeat("SendMessageW(0x0143)", 6),
                    {"SendMessageW(0x014E)"},
                    {"CreateWindowExW(BUTTON, 1)", setFont},
                    {"CreateWindowExW(BUTTON, 2)", setFont},
                    {"ShowWindow", "UpdateWindow"},
                    {"EnableWindow", "DestroyWindow", "DeleteObject"}}));
}

TEST_F(SettingsWindow, SaveReadsEachElementOnceThenWritesThenCloses) {
  // Both options are switched on so that saving takes its values from both edit boxes. The reads
  // must all be over before the first of the six writes.
  ExportSettings.UseTargetSize = true;
  ExportSettings.UseCustomFPS = true;
  ASSERT_TRUE(Open({[] {
    // Starting the trace just before the click keeps the building of the window out of the list.
    driver::StartTrace();
    driver::Click(Control(IDOK));
  }}));
  EXPECT_EQ(TracedCalls(), Joined({{"SendMessageW(0x00F0)", "GetDlgItemTextW", "SendMessageW(0x00F0)",
                                    "GetDlgItemTextW", "SendMessageW(0x0147)"},
                                   Repeat("WritePrivateProfileStringW", 6),
                                   {"EnableWindow", "DestroyWindow", "DeleteObject"}}));
}

// The first case tells truncation from rounding down: a host 297 wide gives (297 - 300) / 2 = -3 /
// 2 = -1, where rounding down would give -2. It also shows that the position may be negative. The
// third has a host that starts left of the screen: -500 + (1920 - 300) / 2 = 310.
TEST_F(SettingsWindow, PlacementCentresInTruncatingArithmetic) {
  const struct {
    RECT host;
    int x;
    int y;
  } cases[] = {{{0, 0, 297, 267}, -1, -1}, {{100, 300, 300, 500}, 50, 265}, {{-500, -40, 1420, 1040}, 310, 365}};
  for (const auto& c : cases) {
    // The old host goes before the new one is made, so there is one at a time and TearDown
    // destroys the last.
    DestroyWindow(host);
    host = MakeHost(c.host.left, c.host.top, c.host.right - c.host.left, c.host.bottom - c.host.top);
    RECT placed{};
    ASSERT_TRUE(Open({[&] { GetWindowRect(Settings(), &placed); }}));
    EXPECT_EQ(placed.left, c.x) << c.host.left << "," << c.host.right;
    EXPECT_EQ(placed.top, c.y) << c.host.top << "," << c.host.bottom;
  }
}

TEST_F(SettingsWindow, SecondCallWhileOpenBringsItToTheFrontAndMakesNoOther) {
  bool again = false;
  HWND front = nullptr;
  int windowsOpen = 0;
  ASSERT_TRUE(Open({[&] {
    // The host is put in front first, so that finding another window there afterwards shows that
    // the second call raised the settings window. That call is made from inside the first one's
    // loop.
    SetForegroundWindow(host);
    windowsOpen = driver::LiveWindowCount();
    again = ShowSettings(host, kHostInstance);
    front = GetForegroundWindow();
    EXPECT_EQ(driver::LiveWindowCount(), windowsOpen);
    EXPECT_EQ(DisabledHostWindow(), host);
    EXPECT_FALSE(IsWindowEnabled(host));
  }}));
  EXPECT_TRUE(again);
  EXPECT_NE(front, nullptr);
  EXPECT_NE(front, host);
}

// What a click changed is checked in the action after it, once the window's loop has had a turn.
// The list ends without a save, so the close box ends the window and no file may appear.
TEST_F(SettingsWindow, RadioButtonsAndFrameRateBoxEnableTheirControls) {
  ASSERT_TRUE(Open({
      [] { driver::Click(Control(IDC_SIZE_RADIO)); },
      [] {
        EXPECT_FALSE(IsWindowEnabled(Control(IDC_QUALITY_SLIDER)));
        EXPECT_TRUE(IsWindowEnabled(Control(IDC_SIZE_EDIT)));
        EXPECT_EQ(driver::Inspect(Control(IDC_QUALITY_RADIO))->check, BST_UNCHECKED);
        // The driver refuses to act on a disabled control, as a user could not move it either; the
        // same goes for typing into the frame rate box below.
        EXPECT_FALSE(driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 10));
        driver::Click(Control(IDC_QUALITY_RADIO));
      },
      [] {
        EXPECT_TRUE(IsWindowEnabled(Control(IDC_QUALITY_SLIDER)));
        EXPECT_FALSE(IsWindowEnabled(Control(IDC_SIZE_EDIT)));
        EXPECT_FALSE(driver::TypeText(Control(IDC_FPS_EDIT), u"5"));
        driver::Click(Control(IDC_FPS_CHECK));
      },
      [] {
        EXPECT_TRUE(IsWindowEnabled(Control(IDC_FPS_EDIT)));
        driver::Click(Control(IDC_FPS_CHECK));
      },
      [] { EXPECT_FALSE(IsWindowEnabled(Control(IDC_FPS_EDIT))); },
  }));
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

TEST_F(SettingsWindow, ValueBesideTheSliderFollowsTheSliderAndNothingElse) {
  ASSERT_TRUE(Open({
      [] { driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 55); },
      [] {
        EXPECT_EQ(TextOf(Control(IDC_QUALITY_VALUE)), u"55");
        driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 1);
      },
      [] {
        EXPECT_EQ(TextOf(Control(IDC_QUALITY_VALUE)), u"1");
        // A scroll report from anything but the slider, and a position set without the user.
        SendMessageW(Control(IDC_QUALITY_SLIDER), TBM_SETPOS, TRUE, 90);
        // The first report names no control and the second names the combo box. Neither may put 30
        // into the label.
        SendMessageW(Settings(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30), 0);
        SendMessageW(Settings(), WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, 30),
                     reinterpret_cast<LPARAM>(Control(IDC_AUDIO_COMBO)));
        EXPECT_EQ(TextOf(Control(IDC_QUALITY_VALUE)), u"1");
      },
  }));
  // The window was closed without saving, so the moves of the slider have not reached the record.
  EXPECT_EQ(ExportSettings.VideoQuality, 80);
}

// The edit box shows whole megabytes only. Saving in target size mode stores the shown 150 in
// place of 150.7, while saving in quality mode leaves the record's 150.7 alone, so opening and
// saving does not round a size that is not in use.
TEST_F(SettingsWindow, TargetSizeOf150Point7ShowsAs150AndSavesByMode) {
  const struct {
    int radio;
    double stored;
  } cases[] = {{IDC_SIZE_RADIO, 150.0}, {IDC_QUALITY_RADIO, 150.7}};
  for (const auto& c : cases) {
    // Saving changed the record in the case before, so both values are set again for each one.
    ExportSettings.UseTargetSize = true;
    ExportSettings.TargetSizeMB = 150.7;
    ASSERT_TRUE(Open({
        [] {
          EXPECT_EQ(TextOf(Control(IDC_SIZE_EDIT)), u"150");
          EXPECT_TRUE(IsWindowEnabled(Control(IDC_SIZE_EDIT)));
          EXPECT_FALSE(IsWindowEnabled(Control(IDC_QUALITY_SLIDER)));
        },
        [&] { driver::Click(Control(c.radio)); },
        [] { driver::Click(Control(IDOK)); },
    }));
    EXPECT_EQ(ExportSettings.UseTargetSize, c.radio == IDC_SIZE_RADIO);
    EXPECT_EQ(ExportSettings.TargetSizeMB, c.stored);
    EXPECT_EQ(ExportSettings.VideoQuality, 80);
    EXPECT_TRUE(fs::exists(SettingsFile()));
  }
}

// Text is read up to 31 characters and the number is then held between 1 and 200000. Empty text
// counts as too small and gives 1. The 31 nines are far beyond any integer type and must still end
// at the upper limit instead of wrapping round. The 27 zeros and 15000 make 32 characters, of
// which the last is lost, leaving 1500.
TEST_F(SettingsWindow, TypedTargetSizeIsReadToThirtyOneCharactersAndClamped) {
  const struct {
    std::u16string typed;
    double stored;
    const char* inFile;
  } cases[] = {
      {u"", 1.0, "TargetSizeMB=1.000000"},
      {u"0", 1.0, "TargetSizeMB=1.000000"},
      {u"250000", 200000.0, "TargetSizeMB=200000.000000"},
      {std::u16string(31, u'9'), 200000.0, "TargetSizeMB=200000.000000"},
      {std::u16string(27, u'0') + u"15000", 1500.0, "TargetSizeMB=1500.000000"},  // the 32nd digit is not read
      {u"12.5", 125.0, "TargetSizeMB=125.000000"},                                // the point is refused as it is typed
  };
  for (const auto& c : cases) {
    // With the old file gone and the record at its defaults, the line found below can only come
    // from this case.
    fs::remove(SettingsFile());
    ExportSettings = ExportSettingsRecord{};
    ASSERT_TRUE(Open({
        [] { driver::Click(Control(IDC_SIZE_RADIO)); },
        [&] {
          // The box opens filled from the record, so it is emptied before the typing.
          driver::ClearText(Control(IDC_SIZE_EDIT));
          driver::TypeText(Control(IDC_SIZE_EDIT), c.typed);
        },
        [] { driver::Click(Control(IDOK)); },
    }));
    EXPECT_TRUE(ExportSettings.UseTargetSize);
    EXPECT_EQ(ExportSettings.TargetSizeMB, c.stored) << c.inFile;
    EXPECT_NE(FileText().find(c.inFile), std::string::npos) << FileText();
  }
}

// The limits here are 1 and 200. In the fifth case 29 zeros and 600 make 32 characters, and
// without the last one 60 is left. In the sixth, 99 is typed while the box is checked and the
// check is then taken away, so the number is not read.
TEST_F(SettingsWindow, FrameRateIsReadWhenTheBoxIsCheckedAndKeptWhenNot) {
  const struct {
    bool checkedAtSave;
    std::u16string typed;
    bool useCustom;
    int32_t stored;
  } cases[] = {
      {true, u"", true, 1},
      {true, u"0", true, 1},
      {true, u"500", true, 200},
      {true, u"60", true, 60},
      {true, std::u16string(29, u'0') + u"600", true, 60},
      {false, u"99", false, 24},
  };
  for (const auto& c : cases) {
    ExportSettings = ExportSettingsRecord{};
    ExportSettings.UseCustomFPS = true;
    // 24 differs from the default of 30 and from the numbers typed, so a kept value cannot be
    // taken for one that was read.
    ExportSettings.OutputFPS = 24;
    ASSERT_TRUE(Open({
        [&] {
          EXPECT_EQ(TextOf(Control(IDC_FPS_EDIT)), u"24");
          driver::ClearText(Control(IDC_FPS_EDIT));
          driver::TypeText(Control(IDC_FPS_EDIT), c.typed);
        },
        [&] {
          if (!c.checkedAtSave) driver::Click(Control(IDC_FPS_CHECK));
        },
        [] { driver::Click(Control(IDOK)); },
    }));
    EXPECT_EQ(ExportSettings.UseCustomFPS, c.useCustom) << c.typed.size();
    EXPECT_EQ(ExportSettings.OutputFPS, c.stored) << c.typed.size();
  }
}

// Saving stores the value of the chosen mode only: the slider's 55 is dropped while the target
// size is in use, and stored when quality is.
TEST_F(SettingsWindow, SliderMovedThenTargetSizeSavedKeepsTheEarlierQuality) {
  ASSERT_TRUE(Open({
      [] { driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 55); },
      [] { driver::Click(Control(IDC_SIZE_RADIO)); },
      [] { driver::Click(Control(IDOK)); },
  }));
  EXPECT_EQ(ExportSettings.VideoQuality, 80);
  EXPECT_TRUE(ExportSettings.UseTargetSize);
  EXPECT_EQ(ExportSettings.TargetSizeMB, 100.0);

  // The window now opens in target size mode with the slider disabled, so the quality button has
  // to be clicked before the slider can be moved.
  ASSERT_TRUE(Open({
      [] { driver::Click(Control(IDC_QUALITY_RADIO)); },
      [] { driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 55); },
      [] { driver::Click(Control(IDOK)); },
  }));
  EXPECT_EQ(ExportSettings.VideoQuality, 55);
  EXPECT_FALSE(ExportSettings.UseTargetSize);
  EXPECT_NE(FileText().find("VideoQuality=55"), std::string::npos) << FileText();
}

TEST_F(SettingsWindow, ChosenBitrateLabelIsSavedAsItsValue) {
  ASSERT_TRUE(Open({
      [] {
        const auto items = driver::Inspect(Control(IDC_AUDIO_COMBO))->items;
        // The item is found by its label, so the test does not depend on its place in the list.
        // What gets stored must be the 320 of the label and not the index.
        const auto it = std::find(items.begin(), items.end(), u"320 kbps(Win10非対応)");
        ASSERT_NE(it, items.end());
        driver::SelectListItem(Control(IDC_AUDIO_COMBO), static_cast<int>(it - items.begin()));
      },
      [] { driver::Click(Control(IDOK)); },
  }));
  EXPECT_EQ(ExportSettings.AudioBitrate, 320);
  EXPECT_NE(FileText().find("AudioBitrate=320"), std::string::npos) << FileText();

  ExportSettings.AudioBitrate = 999;  // none of the list: the first item is shown, and saved
  ASSERT_TRUE(Open({
      [] { EXPECT_EQ(driver::Inspect(Control(IDC_AUDIO_COMBO))->selection, 0); },
      [] { driver::Click(Control(IDOK)); },
  }));
  EXPECT_EQ(ExportSettings.AudioBitrate, 96);
}

TEST_F(SettingsWindow, CancelCloseBoxEnterAndEscapeStoreNothing) {
  // Changes several controls at once, so that a value stored without a save would differ from its
  // default below.
  const auto edit = [] {
    driver::Click(Control(IDC_SIZE_RADIO));
    driver::TypeText(Control(IDC_SIZE_EDIT), u"5000");
    driver::Click(Control(IDC_FPS_CHECK));
    driver::MoveSlider(Control(IDC_QUALITY_SLIDER), 10);
    driver::SelectListItem(Control(IDC_AUDIO_COMBO), 5);
  };
  // The keys go to the window and to the buttons themselves. The action after them finds the
  // window still open, which shows that neither Enter nor Escape works as a shortcut here.
  const auto keys = [] {
    driver::PressKey(Settings(), VK_RETURN);
    driver::PressKey(Settings(), VK_ESCAPE);
    driver::PressKey(Control(IDOK), VK_RETURN);
    driver::PressKey(Control(IDCANCEL), VK_ESCAPE);
  };
  const std::vector<std::vector<driver::UserAction>> ways = {
      {edit, [] { driver::Click(Control(IDCANCEL)); }},
      {edit, [] { driver::PressCloseBox(Settings()); }},
      {edit, keys, [] { EXPECT_NE(Settings(), nullptr); }},  // then the close box
  };
  for (const auto& way : ways) {
    ASSERT_TRUE(Open(way));
    EXPECT_TRUE(IsWindowEnabled(host));
    EXPECT_FALSE(fs::exists(SettingsFile()));
    // The base has reset the record before the test, so a fresh one is what it must still equal
    // after each of the ways.
    const ExportSettingsRecord defaults;
    EXPECT_EQ(ExportSettings.UseTargetSize, defaults.UseTargetSize);
    EXPECT_EQ(ExportSettings.TargetSizeMB, defaults.TargetSizeMB);
    EXPECT_EQ(ExportSettings.UseCustomFPS, defaults.UseCustomFPS);
    EXPECT_EQ(ExportSettings.VideoQuality, defaults.VideoQuality);
    EXPECT_EQ(ExportSettings.AudioBitrate, defaults.AudioBitrate);
  }
}

TEST_F(SettingsWindow, ExportStartingDestroysTheWindowAndGivesTheHostBack) {
  driver::FailCall("MFStartup", 1, E_FAIL);  // the export stops right after closing the window
  OutputJob job{};
  job.savePath = u"/tmp/never-written.mp4";
  // A whole job: one without its callbacks would be refused before the window is touched.
  job.getVideo = [](int32_t, uint32_t) -> void* { return nullptr; };
  job.getAudio = [](int32_t, int32_t, int32_t*, uint32_t) -> void* { return nullptr; };
  job.isAbort = [] { return true; };
  job.showProgress = [](int32_t, int32_t) {};
  // Starts as true so that the false expected below can only be the export's own answer.
  bool exported = true;
  ASSERT_TRUE(Open({[&] {
    // The export is started while ShowSettings is still running, so the window is destroyed from
    // inside its own loop. Open must nevertheless return true, and the host must be usable as soon
    // as the export call is back.
    exported = WavelarkPluginTable.runExport(&job);
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    EXPECT_EQ(DisabledHostWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(host));
  }}));
  EXPECT_FALSE(exported);
  EXPECT_EQ(driver::TakeMessageBoxes().size(), 1u);
  EXPECT_EQ(driver::FindTopLevelWindow(u"WavelarkConfig"), nullptr);
}

TEST_F(SettingsWindow, UnloadDestroysTheWindowAndGivesTheHostBack) {
  ASSERT_TRUE(Open({[&] {
    // The null last argument is what Windows passes when a library is unloaded by FreeLibrary
    // rather than at the end of the process. As with the export, this happens inside the window's
    // loop.
    PluginEntry(kModule, DLL_PROCESS_DETACH, nullptr);
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    EXPECT_EQ(DisabledHostWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(host));
  }}));
  EXPECT_EQ(driver::FindTopLevelWindow(u"WavelarkConfig"), nullptr);
  EXPECT_FALSE(fs::exists(SettingsFile()));

  // The class went with the library; the next load registers its own and opens again.
  WNDCLASSW found{};
  EXPECT_FALSE(GetClassInfoW(kHostInstance, u"WavelarkConfig", &found));
  EXPECT_TRUE(Open({}));
  EXPECT_TRUE(GetClassInfoW(kHostInstance, u"WavelarkConfig", &found));
}

// Windows destroys owned windows along with their owner, so the loop has to notice that its window
// is gone without a click or a close box.
TEST_F(SettingsWindow, HostWindowDestroyedWhileOpenTakesTheSettingsWindowWithIt) {
  ASSERT_TRUE(Open({[&] { DestroyWindow(host); }}));
  EXPECT_EQ(driver::FindTopLevelWindow(u"WavelarkConfig"), nullptr);
  // TearDown asks whether host is enabled and destroys it, so it needs a live window again.
  host = MakeHost(0, 0, 640, 480);
}

TEST_F(SettingsWindow, FailedCreationGivesTheHostBackAndReturnsFalse) {
  // 1: the window itself; 4: a control inside WM_CREATE, which then throws.
  driver::FailCall("CreateWindowExW", 1, E_FAIL);
  // Called directly and not through Open, since no action can run when the window never gets to
  // wait for the user.
  EXPECT_FALSE(ShowSettings(host, kHostInstance));
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_EQ(OpenSettingsWindow(), nullptr);
  EXPECT_EQ(DisabledHostWindow(), nullptr);

  // By the fourth call the window and its two radio buttons exist, so here a half-built window has
  // to be taken down as well. TearDown's counts show whether a control or the font was left over.
  driver::ThrowOnCall("CreateWindowExW", 4);
  EXPECT_FALSE(ShowSettings(host, kHostInstance));
  EXPECT_TRUE(IsWindowEnabled(host));
  EXPECT_EQ(driver::FindTopLevelWindow(u"WavelarkConfig"), nullptr);
}

TEST_F(SettingsWindow, FailureInsideTheLoopClosesTheWindowAndLetsNoExceptionOut) {
  // The exception comes out of the loop's first dispatch. ShowSettings has to turn it into false,
  // because its caller is the host.
  driver::ThrowOnCall("DispatchMessageW", 1);
  EXPECT_FALSE(Open({[] { driver::Click(Control(IDC_SIZE_RADIO)); }}));
  EXPECT_EQ(driver::FindTopLevelWindow(u"WavelarkConfig"), nullptr);
  EXPECT_FALSE(fs::exists(SettingsFile()));
}

// The quit is meant for the host's own loop, but both loops read the same thread's queue and the
// window's loop meets it first. The second action shows that the window stays open; afterwards the
// message must be back in the queue with its exit code of 3.
TEST_F(SettingsWindow, QuitArrivingWhileOpenIsHandedBackAfterTheWindowCloses) {
  ASSERT_TRUE(Open({[] { PostQuitMessage(3); }, [] { EXPECT_NE(Settings(), nullptr); }}));
  MSG message{};
  // GetMessageW returns 0 for WM_QUIT, and the exit code is in wParam.
  EXPECT_EQ(GetMessageW(&message, nullptr, 0, 0), FALSE);
  EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(message.wParam, 3u);
}

// Goes through the three ways of closing: the 50 even rounds use the close box, rounds 1, 5, 9 and
// so on save, and rounds 3, 7, 11 and so on cancel, 25 of each.
TEST_F(SettingsWindow, HundredOpeningsLeakNoWindowControlOrFont) {
  for (int i = 0; i < 100; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(Open({}));  // the close box
    } else {
      ASSERT_TRUE(Open({[i] { driver::Click(Control(i % 4 == 1 ? IDOK : IDCANCEL)); }}));
    }
  }
  EXPECT_EQ(driver::LiveWindowCount(), windows + 1);  // the host
  EXPECT_EQ(driver::LiveControlCount(), controls);
  EXPECT_EQ(driver::LiveFontCount(), fonts);
  // Each opening makes one font and gives it back, so both counts equal the number of rounds.
  EXPECT_EQ(driver::CallCount("CreateFontW"), 100);
  EXPECT_EQ(driver::CallCount("DeleteObject"), 100);
}

}  // namespace
