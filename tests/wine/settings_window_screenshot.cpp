// Holds the settings window open, in its first state, while a script outside Wine takes
// a picture of the screen: the window's screen rectangle goes to window.rect in the
// scratch folder, and the window closes once shot.done appears there.
#include <windows.h>

#include <string>

#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/loaded_plugin.h"
#include "tests/wine/settings_window_driver.h"
#include "tests/wine/test_files.h"
#include "tests/wine/window_script.h"

namespace {

constexpr DWORD kShotTimeoutMs = 30000;

}  // namespace

void RunScreenshotWindow(const SuitePaths& paths) {
  HWND host = MakeHostWindow({100, 60, 740, 540});
  Check(host != nullptr, "a host window (is there a display?)");
  if (host == nullptr) return;
  std::wstring rectFile = paths.scratch + L"\\window.rect";
  std::wstring doneFile = paths.scratch + L"\\shot.done";
  DeleteFileW(rectFile.c_str());
  DeleteFileW(doneFile.c_str());
  {
    LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"screenshot"));
    if (plugin.table() != nullptr) {
      DWORD shown = 0;
      bool result = false;
      ScriptOutcome outcome =
          RunScripted({Once([&] {
                         RECT r = {};
                         GetWindowRect(SettingsWindow(), &r);
                         UpdateWindow(SettingsWindow());
                         shown = GetTickCount();
                         WriteFileBytes(rectFile, std::to_string(r.left) + " " + std::to_string(r.top) + " " +
                                                      std::to_string(r.right - r.left) + " " +
                                                      std::to_string(r.bottom - r.top) + "\n");
                       }),
                       [&] { return FileExists(doneFile) || GetTickCount() - shown > kShotTimeoutMs; },
                       Once([] { Click(kCancelButton); })},
                      [&] { result = plugin.table()->showSettings(host, GetModuleHandleW(nullptr)); });
      Check(result && outcome.stepsRun == 3, "the window opened and closed");
      Check(FileExists(doneFile), "the picture was taken while the window was open");
    }
  }
  DestroyHostWindow(host);
}
