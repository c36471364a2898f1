/*
 * Moves messages through one queue to the window procedures. PostMessageW adds at the back,
 * GetMessageW takes the first match, and DispatchMessageW calls the procedure, which SendMessageW
 * does without the queue. When nothing matches, GetMessageW tries in turn a posted quit, a queued
 * idle action and closing a window as a user would. DefWindowProcW ends the path with the default
 * handling.
 */
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/idle_actions.h"
#include "platform/linux/user32/window_registry.h"

using namespace standin::windows;

namespace {

// Names a message for the gate: WM_CLOSE becomes 0x0010. A 32-bit value needs at most ten
// characters, so the buffer is long enough.
std::string Hex(UINT value) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%04X", value);
  return text;
}

// The window a user would close when nobody drives the window system: the one in front,
// else the newest visible top-level window that takes input.
HWND WindowToClose() {
  const Registry& state = State();
  if (ReachableByUser(state.foreground)) return state.foreground;
  const auto it = std::find_if(state.topLevel.rbegin(), state.topLevel.rend(), ReachableByUser);
  return it == state.topLevel.rend() ? nullptr : *it;
}

}  // namespace

LRESULT SendMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FAILED(standin::EnterOperationWith("SendMessageW", [&] { return Hex(message); }))) return 0;
  return CallProc(window, message, wParam, lParam);
}

BOOL PostMessageW(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FAILED(standin::EnterOperationWith("PostMessageW", [&] { return Hex(message); }))) return FALSE;
  // Null is allowed and queues a message for no window, which DispatchMessageW later drops.
  if (window && !Find(window)) return FALSE;
  State().queue.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
  return TRUE;
}

void PostQuitMessage(int exitCode) {
  if (FAILED(standin::EnterOperation("PostQuitMessage"))) return;
  Registry& state = State();
  // A flag rather than a queued message, so matching messages still waiting are delivered before
  // WM_QUIT.
  state.quitPosted = true;
  state.quitCode = exitCode;
}

BOOL GetMessageW(LPMSG message, HWND window, UINT filterMin, UINT filterMax) {
  // -1 is non-zero, so a caller's loop has to tell this error apart from TRUE.
  if (FAILED(standin::EnterOperation("GetMessageW")) || !message) return -1;
  Registry& state = State();
  const auto wanted = [&](const MSG& queued) {
    const bool inRange =
        (filterMin == 0 && filterMax == 0) || (queued.message >= filterMin && queued.message <= filterMax);
    return inRange && (!window || queued.hwnd == window);
  };
  HWND closed = nullptr;
  for (;;) {
    const auto it = std::find_if(state.queue.begin(), state.queue.end(), wanted);
    if (it != state.queue.end()) {
      *message = *it;
      state.queue.erase(it);
      return TRUE;
    }
    if (state.quitPosted) {
      // Cleared so that one PostQuitMessage ends one loop.
      state.quitPosted = false;
      *message = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(state.quitCode), 0, 0, POINT{0, 0}};
      return FALSE;
    }
    // A user action may have changed windows without queueing anything (it stands for work
    // done inside a dispatched message); the wake-up lets the caller's loop look again.
    if (RunIdleHook()) {
      if (state.queue.empty() && !state.quitPosted) {
        *message = MSG{nullptr, WM_NULL, 0, 0, 0, POINT{0, 0}};
        return TRUE;
      }
      // The queue or the quit flag now holds something, so the search starts over.
      continue;
    }
    // Nobody drives the windows, so the user closes the one in front rather than leave the
    // caller waiting for ever. A window that survives its close box ends the wait with an error.
    const HWND target = WindowToClose();
    if (!target || target == closed) {
      std::fputs("GetMessageW: the queue is empty and no user is there to fill it\n", stderr);
      return -1;
    }
    closed = target;
    // Queued so that closing goes through the caller's own loop: DefWindowProcW turns this into
    // WM_CLOSE, and the window's procedure can handle either one differently.
    state.queue.push_back(MSG{target, WM_SYSCOMMAND, SC_CLOSE, 0, 0, POINT{0, 0}});
  }
}

BOOL TranslateMessage(const MSG* message) {
  if (FAILED(standin::EnterOperation("TranslateMessage")) || !message || message->message != WM_KEYDOWN) return FALSE;
  const WPARAM key = message->wParam;
  // Digits, space and the four keys below have key codes equal to their characters, so wParam
  // passes on unchanged. Letters aren't translated.
  const bool printable = (key >= '0' && key <= '9') || key == ' ';
  if (!printable && key != VK_BACK && key != VK_TAB && key != VK_RETURN && key != VK_ESCAPE) return FALSE;
  // Put in front so the character directly follows its key: if key 1 is translated while key 2
  // waits, the queue becomes character 1, key 2.
  State().queue.push_front(MSG{message->hwnd, WM_CHAR, key, message->lParam, 0, POINT{0, 0}});
  return TRUE;
}

LRESULT DispatchMessageW(const MSG* message) {
  if (FAILED(standin::EnterOperationWith("DispatchMessageW", [&] { return message ? Hex(message->message) : ""; })))
    return 0;
  if (!message || !message->hwnd) return 0;
  return CallProc(message->hwnd, message->message, message->wParam, message->lParam);
}

LRESULT DefWindowProcW(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  if (FAILED(standin::EnterOperationWith("DefWindowProcW", [&] { return Hex(message); }))) return 0;
  Window* window = Find(handle);
  if (!window) return 0;
  switch (message) {
    case WM_NCCREATE:
      // CreateWindowExW takes 0 as a refusal, so a procedure that passes this message on needs
      // TRUE back.
      return TRUE;
    case WM_SETTEXT:
      window->text = lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"";
      return TRUE;
    case WM_GETTEXT: {
      const auto size = static_cast<size_t>(wParam);
      auto* text = reinterpret_cast<LPWSTR>(lParam);
      if (size == 0 || !text) return 0;
      // size includes the terminator: size 4 and the text 12345 copy three characters and return
      // 3.
      const size_t copied = std::min(size - 1, window->text.size());
      std::copy_n(window->text.begin(), copied, text);
      text[copied] = u'\0';
      return static_cast<LRESULT>(copied);
    }
    case WM_SYSCOMMAND:
      // The system uses the low four bits itself, so they are masked off: 0xF063 still counts as
      // SC_CLOSE.
      if ((wParam & 0xFFF0) == SC_CLOSE) CallProc(handle, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      // Frees the Window, so window must not be used after this.
      DestroyWindow(handle);
      return 0;
    default:
      return 0;
  }
}
