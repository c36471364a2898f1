// The settings window through Wine's user32 and comctl32, driven from a timer inside
// ShowSettings' own loop, and what it leaves in ExportSettings and the settings file.
#include <windows.h>
// After windows.h, whose types it uses.
#include <commctrl.h>

#include <string>
#include <vector>

#include "tests/wine/export_setup_probe.h"
#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/loaded_plugin.h"
#include "tests/wine/settings_window_driver.h"
#include "tests/wine/test_files.h"
#include "tests/wine/test_job.h"
#include "tests/wine/window_script.h"

namespace {

const RECT kHostRect = {100, 60, 740, 540};

struct Saved {
  int quality;
  int audio;
  bool useSize;
  const char* size;  // as "%f" writes it
  bool useFps;
  int fps;
};

// The file SaveSettings makes where there was none.
std::string SavedFile(const Saved& s) {
  return "[Settings]\r\nVideoQuality=" + std::to_string(s.quality) + "\r\nAudioBitrate=" + std::to_string(s.audio) +
         "\r\nUseTargetSize=" + (s.useSize ? "1" : "0") + "\r\nTargetSizeMB=" + s.size +
         "\r\nUseCustomFPS=" + (s.useFps ? "1" : "0") + "\r\nOutputFPS=" + std::to_string(s.fps) + "\r\n";
}

struct Fixture {
  const OutputPluginTable* table;
  HWND host;
  std::wstring settingsFile;
};

std::string FileNow(const Fixture& f) { return ReadFileBytes(f.settingsFile).value_or("(no file)"); }

// Opens the window over the host, runs the steps inside its loop, and checks what every
// opening must hold: ShowSettings returns true once the window is gone, no message box
// came but those a step's export shows, every step ran, the host window is enabled again.
void ShowScripted(const Fixture& f, const std::string& what, const std::vector<Step>& steps, int exportMessages = 0) {
  bool result = false;
  ScriptOutcome outcome =
      RunScripted(steps, [&] { result = f.table->showSettings(f.host, GetModuleHandleW(nullptr)); });
  Check(result, what + ": ShowSettings returns true");
  CheckNumber(static_cast<long long>(outcome.stepsRun), static_cast<long long>(steps.size()),
              what + ": steps run while the window was open");
  CheckNumber(outcome.messageBoxes, exportMessages,
              what + ": message boxes (first: " + Utf8(outcome.firstMessage) + ")");
  Check(SettingsWindows().empty(), what + ": no settings window is left");
  Check(IsWindowEnabled(f.host) != FALSE, what + ": the host window is enabled afterwards");
}

struct ControlLayout {
  const wchar_t* className;
  const wchar_t* text;
  DWORD style;
  int x, y, width, height;
  int id;
  bool font;
};

const ControlLayout kLayout[] = {
    {L"Button", L"画質指定", 0x50020009, 10, 10, 100, 20, 2001, true},
    {L"Button", L"ファイルサイズ指定", 0x50000009, 120, 10, 150, 20, 2002, true},
    {L"Static", L"画質:", 0x50000000, 10, 40, 80, 20, 0, true},
    {L"msctls_trackbar32", L"", 0x50000001, 90, 37, 150, 25, 1001, false},
    {L"Static", L"80", 0x50000000, 250, 40, 30, 20, 1002, true},
    {L"Static", L"目標サイズ(MB):", 0x50000000, 10, 70, 100, 20, 0, true},
    {L"Edit", L"100", 0x50802000, 115, 67, 80, 22, 1004, true},
    {L"Static", L"", 0x50000010, 10, 95, 270, 1, 0, false},
    {L"Button", L"出力動画のフレームレート(fps)を指定する", 0x50000003, 10, 105, 250, 20, 2003, true},
    {L"Static", L"FPS:", 0x50000000, 30, 130, 30, 20, 0, true},
    {L"Edit", L"30", 0x50802000, 65, 127, 80, 22, 1005, true},
    {L"Static", L"(1-200)", 0x50000000, 150, 130, 60, 20, 0, true},
    {L"Static", L"", 0x50000010, 10, 155, 270, 1, 0, false},
    {L"Static", L"音声ビットレート:", 0x50000000, 10, 165, 120, 20, 0, true},
    // The list's height of 100 includes the opened list; the closed box is lower.
    {L"ComboBox", L"128 kbps", 0x50000003, 120, 162, 150, -1, 1003, true},
    {L"Button", L"保存", 0x50000001, 70, 195, 60, 25, 1, true},
    {L"Button", L"キャンセル", 0x50000000, 140, 195, 70, 25, 2, true},
};

// What the controls themselves change in their style after creation: an edit keeps
// WS_BORDER out and draws the border as a client edge; a radio button carries WS_TABSTOP
// while it is checked (BM_SETCHECK sets and clears it); WS_DISABLED follows EnableWindow,
// which the form's state checks look at.
DWORD ComparableStyle(const ControlLayout& c, DWORD style) {
  style &= ~static_cast<DWORD>(WS_DISABLED | WS_TABSTOP);
  return std::wstring(c.className) == L"Edit" ? style & ~static_cast<DWORD>(WS_BORDER) : style;
}

// An etched line is resized by the static control to the height of its edge, 2 pixels,
// with the width grown by the same edge.
bool Etched(const ControlLayout& c) { return (c.style & SS_TYPEMASK) == SS_ETCHEDHORZ; }

void CheckLayout(HWND window) {
  CheckText(WindowText(window), L"MP4出力設定", "window title");
  DWORD style = static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE));
  const DWORD shape =
      WS_VISIBLE | WS_CHILD | WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
  CheckNumber(style & shape, WS_VISIBLE | WS_CAPTION | WS_SYSMENU, "window style: caption, system menu, no sizing");
  CheckNumber(static_cast<long long>(GetClassLongPtrW(window, GCL_STYLE)), CS_HREDRAW | CS_VREDRAW, "class style");
  CheckNumber(static_cast<long long>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)), COLOR_BTNFACE + 1,
              "class background");
  Check(GetWindow(window, GW_OWNER) != nullptr, "the window has an owner");

  HFONT font = nullptr;
  HWND child = GetWindow(window, GW_CHILD);
  size_t index = 0;
  for (; child != nullptr && index < std::size(kLayout); child = GetWindow(child, GW_HWNDNEXT), ++index) {
    const ControlLayout& want = kLayout[index];
    std::string what = "control " + std::to_string(index + 1) + " (" + Utf8(want.text) + ")";
    wchar_t className[64] = {};
    GetClassNameW(child, className, 64);
    Check(lstrcmpiW(className, want.className) == 0, what + ": class " + Utf8(className));
    CheckNumber(GetDlgCtrlID(child), want.id, what + ": identifier");
    CheckText(WindowText(child), want.text, what + ": text");
    CheckNumber(ComparableStyle(want, static_cast<DWORD>(GetWindowLongW(child, GWL_STYLE))),
                ComparableStyle(want, want.style), what + ": style");
    RECT r;
    GetWindowRect(child, &r);
    MapWindowPoints(HWND_DESKTOP, window, reinterpret_cast<POINT*>(&r), 2);
    CheckNumber(r.left, want.x, what + ": x");
    CheckNumber(r.top, want.y, what + ": y");
    if (Etched(want)) {
      Check(r.right - r.left >= want.width && r.right - r.left <= want.width + 2, what + ": width");
      Check(r.bottom - r.top >= want.height && r.bottom - r.top <= 2, what + ": height");
    } else {
      CheckNumber(r.right - r.left, want.width, what + ": width");
      if (want.height >= 0) CheckNumber(r.bottom - r.top, want.height, what + ": height");
    }
    HFONT own = reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0));
    if (want.font) {
      if (font == nullptr) font = own;
      Check(own != nullptr && own == font, what + ": the window's font");
    } else {
      Check(own == nullptr, what + ": no font");
    }
  }
  CheckNumber(static_cast<long long>(index), static_cast<long long>(std::size(kLayout)), "controls in creation order");
  Check(child == nullptr, "no further controls");

  LOGFONTW logFont = {};
  if (font != nullptr && GetObjectW(font, sizeof logFont, &logFont) == sizeof logFont) {
    CheckNumber(logFont.lfHeight, -12, "font height");
    CheckNumber(logFont.lfWeight, FW_NORMAL, "font weight");
    CheckNumber(logFont.lfCharSet, DEFAULT_CHARSET, "font character set");
    CheckNumber(logFont.lfQuality, CLEARTYPE_QUALITY, "font quality");
    CheckText(logFont.lfFaceName, L"Segoe UI", "font face");
  } else {
    Check(false, "the controls' font can be read");
  }

  HWND slider = Control(kQualitySlider);
  CheckNumber(SendMessageW(slider, TBM_GETRANGEMIN, 0, 0), 1, "slider minimum");
  CheckNumber(SendMessageW(slider, TBM_GETRANGEMAX, 0, 0), 100, "slider maximum");
  HWND combo = Control(kAudioCombo);
  const wchar_t* labels[] = {
      L"96 kbps", L"128 kbps", L"160 kbps", L"192 kbps", L"256 kbps(Win10非対応)", L"320 kbps(Win10非対応)"};
  CheckNumber(SendMessageW(combo, CB_GETCOUNT, 0, 0), 6, "bitrate list items");
  for (int i = 0; i < 6; ++i) {
    wchar_t label[64] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(label));
    CheckText(label, labels[i], "bitrate list item " + std::to_string(i));
  }
}

struct FormView {
  bool qualityRadio, sizeRadio;
  int slider;
  bool sliderEnabled;
  const wchar_t* value;
  const wchar_t* size;
  bool sizeEnabled;
  bool fps;
  const wchar_t* fpsText;
  bool fpsEnabled;
  int audio;
};

void CheckForm(const FormView& want, const std::string& what) {
  Check(Checked(kQualityRadio) == want.qualityRadio, what + ": quality radio");
  Check(Checked(kSizeRadio) == want.sizeRadio, what + ": size radio");
  CheckNumber(SliderPosition(), want.slider, what + ": slider position");
  Check(Enabled(kQualitySlider) == want.sliderEnabled, what + ": slider enabled");
  CheckText(ControlText(kQualityValue), want.value, what + ": value beside the slider");
  Check(Enabled(kQualityValue), what + ": value beside the slider is enabled");
  CheckText(ControlText(kSizeEdit), want.size, what + ": size edit");
  Check(Enabled(kSizeEdit) == want.sizeEnabled, what + ": size edit enabled");
  Check(Checked(kFpsCheck) == want.fps, what + ": frame-rate box");
  CheckText(ControlText(kFpsEdit), want.fpsText, what + ": frame-rate edit");
  Check(Enabled(kFpsEdit) == want.fpsEnabled, what + ": frame-rate edit enabled");
  CheckNumber(SendMessageW(Control(kAudioCombo), CB_GETCURSEL, 0, 0), want.audio, what + ": bitrate selection");
}

// The first opening, with no settings file: layout, initial state, placement, the host
// disabled; Enter and Esc press nothing; "保存" writes the defaults.
void CheckFirstOpening(const Fixture& f) {
  ShowScripted(f, "first opening",
               {Once([&] {
                  HWND window = SettingsWindow();
                  Check(window != nullptr, "one settings window is open");
                  if (window == nullptr) return;
                  CheckLayout(window);
                  Check(GetWindow(window, GW_OWNER) == f.host, "the host window owns it");
                  Check(IsWindowEnabled(f.host) == FALSE, "the host window is disabled while it is open");
                  CheckForm({true, false, 80, true, L"80", L"100", false, false, L"30", false, 1}, "defaults");
                }),
                Once([&] {
                  for (int id : {0, int{kQualitySlider}, int{kSaveButton}, int{kCancelButton}}) {
                    PressKey(id, VK_RETURN);
                    PressKey(id, VK_ESCAPE);
                  }
                }),
                Once([&] {
                  Check(SettingsWindow() != nullptr, "Enter and Esc leave the window open");
                  Check(!FileExists(f.settingsFile), "Enter and Esc write nothing");
                  Click(kSaveButton);
                })});
  CheckBytes(FileNow(f), SavedFile({80, 128, false, "100.000000", false, 30}),
             "the file that saving the defaults makes");
  CheckText(Describe(f.table), L"画質:80 音声:128kbps", "summary after saving the defaults");
}

// Quality mode: the slider moved with keys, the value beside it following only the
// slider's own notifications; the frame rate typed; the bitrate chosen with a key.
void CheckQualityEdits(const Fixture& f) {
  ShowScripted(
      f, "quality edits",
      {Once([] {
         PressKey(kQualitySlider, VK_LEFT, 25);
         CheckNumber(SliderPosition(), 55, "slider after 25 steps left");
         CheckText(ControlText(kQualityValue), L"55", "the value follows the keys");
       }),
       Once([] {
         SendMessageW(Control(kQualitySlider), TBM_SETPOS, TRUE, 60);
         SendMessageW(SettingsWindow(), WM_HSCROLL, SB_THUMBPOSITION, reinterpret_cast<LPARAM>(Control(kSizeEdit)));
         CheckText(ControlText(kQualityValue), L"55", "no notification, no scroll from elsewhere: value kept");
         PressKey(kQualitySlider, VK_RIGHT);
         CheckText(ControlText(kQualityValue), L"61", "the value follows the next key");
       }),
       Once([] {
         Click(kFpsCheck);
         Check(Checked(kFpsCheck) && Enabled(kFpsEdit), "checking the box enables the frame-rate edit");
         TypeInto(kFpsEdit, L"1a2x0");
         CheckText(ControlText(kFpsEdit), L"120", "the frame-rate edit takes digits only");
         PressKey(kAudioCombo, VK_END);
         CheckNumber(SendMessageW(Control(kAudioCombo), CB_GETCURSEL, 0, 0), 5, "End chooses the last bitrate");
       }),
       Once([] { Click(kSaveButton); })});
  CheckBytes(FileNow(f), SavedFile({61, 320, false, "100.000000", true, 120}), "file after the quality edits");
  CheckText(Describe(f.table), L"画質:61 音声:320kbps FPS:120", "summary after the quality edits");
}

// Target-size mode, the size typed past the limit.
void CheckSizeMode(const Fixture& f) {
  ShowScripted(
      f, "size mode",
      {Once([] {
         CheckForm({true, false, 61, true, L"61", L"100", false, true, L"120", true, 5}, "saved state reopened");
         Click(kSizeRadio);
         Check(Checked(kSizeRadio) && !Checked(kQualityRadio), "the radio buttons exclude each other");
         Check(!Enabled(kQualitySlider) && Enabled(kSizeEdit), "size mode enables the size edit only");
         TypeInto(kSizeEdit, std::wstring(31, L'9'));
       }),
       Once([] { Click(kSaveButton); })});
  CheckBytes(FileNow(f), SavedFile({61, 320, true, "200000.000000", true, 120}), "file after saving 31 nines");
  CheckText(Describe(f.table), L"目標:200000MB 音声:320kbps FPS:120", "summary in size mode");
}

// What "保存" makes of the two edits' texts.
void CheckSaveClamps(const Fixture& f) {
  struct Row {
    const wchar_t* size;
    const wchar_t* fps;
    const char* savedSize;
    int savedFps;
  };
  const Row rows[] = {
      {L"", L"", "1.000000", 1},
      {L"0", L"0", "1.000000", 1},
      {L"250000", L"500", "200000.000000", 200},
      {L"150", L"60", "150.000000", 60},
  };
  for (const Row& row : rows) {
    std::string what = "size \"" + Utf8(row.size) + "\", frame rate \"" + Utf8(row.fps) + "\"";
    ShowScripted(f, what,
                 {Once([&] {
                    TypeInto(kSizeEdit, row.size);
                    TypeInto(kFpsEdit, row.fps);
                  }),
                  Once([] { Click(kSaveButton); })});
    CheckBytes(FileNow(f), SavedFile({61, 320, true, row.savedSize, true, row.savedFps}), what + ": file");
  }
}

// Unchecking the frame-rate box keeps OutputFPS; the slider moved in quality mode and
// then left for size mode keeps VideoQuality.
void CheckKeptValues(const Fixture& f) {
  ShowScripted(f, "kept values",
               {Once([] {
                  Click(kFpsCheck);
                  Check(!Checked(kFpsCheck) && !Enabled(kFpsEdit), "unchecking the box disables the frame-rate edit");
                  TypeInto(kFpsEdit, L"99");
                  Click(kQualityRadio);
                  Check(Enabled(kQualitySlider) && !Enabled(kSizeEdit), "quality mode enables the slider only");
                  PressKey(kQualitySlider, VK_LEFT, 6);
                  CheckText(ControlText(kQualityValue), L"55", "slider at 55");
                  Click(kSizeRadio);
                }),
                Once([] { Click(kSaveButton); })});
  CheckBytes(FileNow(f), SavedFile({61, 320, true, "150.000000", false, 60}), "file after the kept values");
  CheckText(Describe(f.table), L"目標:150MB 音声:320kbps", "summary after the kept values");
}

// "キャンセル", the close box and Alt+F4 discard every edit.
void CheckDiscards(const Fixture& f) {
  struct Way {
    const char* name;
    void (*close)();
  };
  const Way ways[] = {
      {"cancel", [] { Click(kCancelButton); }},
      {"close box", [] { PressCloseBox(); }},
      {"Alt+F4", [] { SendMessageW(SettingsWindow(), WM_SYSKEYDOWN, VK_F4, 1 | 1 << 29); }},
  };
  for (const Way& way : ways) {
    std::string before = FileNow(f);
    std::wstring summary = Describe(f.table);
    ShowScripted(f, way.name,
                 {Once([] {
                    Click(kQualityRadio);
                    PressKey(kQualitySlider, VK_HOME);
                    Click(kFpsCheck);
                    TypeInto(kFpsEdit, L"25");
                    PressKey(kAudioCombo, VK_HOME);
                  }),
                  Once(way.close)});
    CheckBytes(FileNow(f), before, std::string(way.name) + ": the file is untouched");
    CheckText(Describe(f.table), summary, std::string(way.name) + ": the settings are untouched");
  }
}

// A second ShowSettings while the window is open, even for another host window.
void CheckSecondShow(const Fixture& f) {
  HWND other = MakeHostWindow({20, 20, 220, 120});
  ShowScripted(f, "second ShowSettings",
               {Once([&] {
                  HWND first = SettingsWindow();
                  bool again = f.table->showSettings(other, GetModuleHandleW(nullptr));
                  Check(again, "the second call returns true at once");
                  Check(SettingsWindows().size() == 1 && SettingsWindow() == first, "no second window");
                  Check(IsWindowEnabled(f.host) == FALSE, "the host window stays disabled");
                  Check(IsWindowEnabled(other) != FALSE, "the other window is not disabled");
                }),
                Once([] { Click(kCancelButton); })});
  Check(IsWindowEnabled(other) != FALSE, "the other window is still enabled");
  DestroyHostWindow(other);
}

// Centred on the host window in 32-bit arithmetic, a negative half truncated toward zero.
void CheckPlacement(const Fixture& f) {
  struct Row {
    RECT host;
    int x, y;
  };
  const Row rows[] = {
      {kHostRect, 270, 165},
      {{0, 0, 297, 200}, -1, -35},
      {{100, 40, 300, 240}, 50, 5},
  };
  for (const Row& row : rows) {
    HWND host = MakeHostWindow(row.host);
    std::string what = "host at " + std::to_string(row.host.left) + "," + std::to_string(row.host.top) + " size " +
                       std::to_string(row.host.right - row.host.left) + "x" +
                       std::to_string(row.host.bottom - row.host.top);
    ShowScripted({f.table, host, f.settingsFile}, what,
                 {Once([&] {
                    RECT r = {};
                    GetWindowRect(SettingsWindow(), &r);
                    CheckNumber(r.left, row.x, what + ": x");
                    CheckNumber(r.top, row.y, what + ": y");
                    CheckNumber(r.right - r.left, 300, what + ": width");
                    CheckNumber(r.bottom - r.top, 270, what + ": height");
                  }),
                  Once([] { Click(kCancelButton); })});
    DestroyHostWindow(host);
  }
}

// An export that starts while the window is open destroys it first; the window gives the
// host window back and ShowSettings returns. The export itself ends as it does on this
// platform (the export suite's judge), with its message box where it has one.
void CheckExportClosesWindow(const Fixture& f, const std::wstring& scratch) {
  const std::wstring folder = FreshFolder(scratch, L"export-while-open");
  const std::wstring savePath = folder + L"\\out.mp4", probePath = folder + L"\\probe.mp4";
  const ExpectedExport expected = ExpectedExportFor(ProbeExportSetup(MakeTestJob(probePath)).reach);
  DeleteFileW(probePath.c_str());
  bool result = !expected.result;
  ShowScripted(f, "export while open", {Once([&] {
                 OutputJob job = MakeTestJob(savePath);
                 result = f.table->runExport(&job);
                 Check(SettingsWindows().empty(), "the export destroyed the window");
                 Check(IsWindowEnabled(f.host) != FALSE, "the export gave the host window back");
               })},
               expected.message ? 1 : 0);
  Check(result == expected.result,
        std::string("export while open: RunExport returns ") + (expected.result ? "true" : "false"));
}

// A settings file with a fractional size: the edit shows it truncated; saving in quality
// mode keeps the fraction, saving in size mode stores the whole number.
void CheckFractionalSize(const SuitePaths& paths, HWND host) {
  std::wstring folder = FreshFolder(paths.scratch, L"fractional");
  WriteFileBytes(folder + L"\\Wavelark.ini", "[Settings]\r\nTargetSizeMB=150.7\r\n");
  LoadedPlugin plugin(paths.dll, folder);
  if (plugin.table() == nullptr) return;
  Fixture f{plugin.table(), host, plugin.settingsFile()};
  ShowScripted(
      f, "150.7 in quality mode",
      {Once([] { CheckText(ControlText(kSizeEdit), L"150", "150.7 shows 150"); }), Once([] { Click(kSaveButton); })});
  Check(FileNow(f).find("TargetSizeMB=150.700000\r\n") != std::string::npos, "quality mode keeps 150.7");
  ShowScripted(f, "150.7 in size mode", {Once([] { Click(kSizeRadio); }), Once([] { Click(kSaveButton); })});
  Check(FileNow(f).find("TargetSizeMB=150.000000\r\n") != std::string::npos, "size mode stores 150.0");
}

// Saving into a file that holds more than the six keys changes only their values.
void CheckSaveKeepsTheRest(const SuitePaths& paths, HWND host) {
  std::wstring folder = FreshFolder(paths.scratch, L"keeps-the-rest");
  WriteFileBytes(folder + L"\\Wavelark.ini",
                 "; written by hand\r\n[Other]\r\nName=value\r\n[Settings]\r\nVideoQuality=70\r\nExtra=kept\r\n");
  LoadedPlugin plugin(paths.dll, folder);
  if (plugin.table() == nullptr) return;
  Fixture f{plugin.table(), host, plugin.settingsFile()};
  ShowScripted(f, "save into a fuller file", {Once([] { Click(kSaveButton); })});
  std::string file = FileNow(f);
  for (const char* line :
       {"; written by hand\r\n", "[Other]\r\nName=value\r\n", "Extra=kept\r\n", "VideoQuality=70\r\n",
        "AudioBitrate=128\r\n", "TargetSizeMB=100.000000\r\n", "OutputFPS=30\r\n"}) {
    Check(file.find(line) != std::string::npos, std::string("the saved file holds ") + line);
  }
  Check(file.find("VideoQuality=70") == file.rfind("VideoQuality="), "one VideoQuality line");
}

// The window class is registered with the host's instance and so outlives the library.
// Loaded again at another address, the library must still open its window: the unload
// has to take the class, whose window procedure pointed into the old image, with it.
void CheckReloadElsewhere(const SuitePaths& paths, HWND host) {
  void* oldBase = nullptr;
  SIZE_T oldSize = 0;
  {
    LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"reload-first"));
    if (plugin.table() == nullptr) return;
    ShowScripted({plugin.table(), host, plugin.settingsFile()}, "before the reload",
                 {Once([] { Click(kCancelButton); })});
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(plugin.module());
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(reinterpret_cast<const BYTE*>(dos) + dos->e_lfanew);
    oldBase = plugin.module();
    oldSize = nt->OptionalHeader.SizeOfImage;
  }
  // Holding the old range makes the loader put the next copy somewhere else.
  void* held = VirtualAlloc(oldBase, oldSize, MEM_RESERVE, PAGE_NOACCESS);
  Check(held != nullptr, "the old image's range can be held");
  {
    LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"reload-second"));
    if (plugin.table() != nullptr) {
      Check(plugin.module() != oldBase, "the second load lies elsewhere");
      ShowScripted({plugin.table(), host, plugin.settingsFile()}, "after a reload elsewhere",
                   {Once([] { Check(SettingsWindow() != nullptr, "the window opens after a reload elsewhere"); }),
                    Once([] { Click(kCancelButton); })});
    }
  }
  if (held != nullptr) VirtualFree(held, 0, MEM_RELEASE);
}

}  // namespace

void RunSettingsWindowChecks(const SuitePaths& paths) {
  HWND host = MakeHostWindow(kHostRect);
  Check(host != nullptr, "a host window (is there a display?)");
  if (host == nullptr) return;
  {
    LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"window"));
    if (plugin.table() != nullptr) {
      Fixture f{plugin.table(), host, plugin.settingsFile()};
      CheckFirstOpening(f);
      CheckQualityEdits(f);
      CheckSizeMode(f);
      CheckSaveClamps(f);
      CheckKeptValues(f);
      CheckDiscards(f);
      CheckSecondShow(f);
      CheckPlacement(f);
      CheckExportClosesWindow(f, paths.scratch);
    }
  }
  // A library loaded again registers its window class anew.
  CheckFractionalSize(paths, host);
  CheckSaveKeepsTheRest(paths, host);
  CheckReloadElsewhere(paths, host);
  DestroyHostWindow(host);
}
