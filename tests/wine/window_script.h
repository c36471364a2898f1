#pragma once
// Drives code that runs its own message loop (ShowSettings, a message box inside
// RunExport) from a thread timer: the timer is set before the call, and its callback
// runs inside that loop, one step a tick.
#include <functional>
#include <string>
#include <vector>

// A step returns true when it is done; false runs it again on the next tick.
using Step = std::function<bool()>;
// A step that is done after one run.
Step Once(std::function<void()> action);

struct ScriptOutcome {
  size_t stepsRun = 0;        // steps that completed before the call returned
  int messageBoxes = 0;       // message boxes that appeared, each closed with IDOK
  std::wstring firstMessage;  // caption and text of the first of them
};

// Runs call with the steps ticking. A "#32770" window of this thread is closed with IDOK
// and counted as soon as a tick sees it. Once the steps are done, a call that has not
// returned within two seconds gets WM_CLOSE on every settings window, and that is a
// failed check, so that a fault never hangs the host.
ScriptOutcome RunScripted(const std::vector<Step>& steps, const std::function<void()>& call);
