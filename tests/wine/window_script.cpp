/*
 * Runs scripted steps from a thread timer while a blocking call pumps messages. RunScripted
 * publishes the steps and its result through file-level pointers, because the timer callback takes
 * no context of its own, so one script can run at a time.
 */
#include "tests/wine/window_script.h"

#include <windows.h>

#include "tests/wine/host_checks.h"
#include "tests/wine/settings_window_driver.h"

namespace {

constexpr UINT kTickMs = 15;
// 2000 / 15 gives 133 ticks, just under two seconds.
constexpr int kGraceTicks = 2000 / kTickMs;

const std::vector<Step>* runningSteps = nullptr;
ScriptOutcome* outcome = nullptr;
bool inStep = false;
int idleTicks = 0;

BOOL CALLBACK CloseMessageBox(HWND window, LPARAM) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) != L"#32770") return TRUE;
  // The count rises for each box, but only the first has its text kept.
  if (outcome->messageBoxes++ == 0) {
    wchar_t caption[256] = {};
    wchar_t text[512] = {};
    GetWindowTextW(window, caption, 256);
    GetDlgItemTextW(window, 0xFFFF, text, 512);
    outcome->firstMessage = std::wstring(caption) + L": " + text;
  }
  SendMessageW(window, WM_COMMAND, IDOK, 0);
  return TRUE;
}

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  if (outcome == nullptr) return;
  // Before the guard: a message box opened by a step runs its own loop, which ticks here.
  EnumThreadWindows(GetCurrentThreadId(), CloseMessageBox, 0);
  if (inStep) return;
  // A step may open a modal loop that ticks again before it returns. Since stepsRun has not risen
  // yet, the same step would otherwise start inside itself.
  inStep = true;
  if (outcome->stepsRun < runningSteps->size()) {
    if ((*runningSteps)[outcome->stepsRun]()) ++outcome->stepsRun;
  } else if (++idleTicks == kGraceTicks) {
    // The test for equality holds on one tick only, so the failure is reported once.
    Check(false, "the call returns once the script is done");
    for (HWND window : SettingsWindows()) SendMessageW(window, WM_CLOSE, 0, 0);
  }
  inStep = false;
}

}  // namespace

Step Once(std::function<void()> action) {
  return [action]() {
    action();
    return true;
  };
}

ScriptOutcome RunScripted(const std::vector<Step>& steps, const std::function<void()>& call) {
  ScriptOutcome result;
  runningSteps = &steps;
  outcome = &result;
  idleTicks = 0;
  UINT_PTR timer = SetTimer(nullptr, 0, kTickMs, Tick);
  call();
  KillTimer(nullptr, timer);
  // A tick that was due when the call returned is dropped with the timer.
  MSG pending;
  while (PeekMessageW(&pending, nullptr, WM_TIMER, WM_TIMER, PM_REMOVE)) {
  }
  // Both pointers refer to objects that end with this call or its caller; Tick does nothing while
  // outcome is null.
  runningSteps = nullptr;
  outcome = nullptr;
  return result;
}
