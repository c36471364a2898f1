/*
 * Ends the message path of the built-in controls, and reports their events upwards to the parent's
 * procedure.
 */
#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::windows {

LRESULT ControlDefault(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (!window) return 0;
  switch (message) {
    case WM_SETFONT:
      // Just the handle is stored; the window doesn't delete the font when it goes.
      window->font = reinterpret_cast<HFONT>(wParam);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(window->font);
    default:
      return DefWindowProcW(handle, message, wParam, lParam);
  }
}

void NotifyParent(HWND control, int code) {
  const Window* window = Find(control);
  if (!window || !window->parent) return;
  // The identifier goes in the low word and the code in the high word. The call is direct, not
  // queued, so the parent has handled it when this returns.
  CallProc(window->parent, WM_COMMAND, MAKEWPARAM(window->identifier, code), reinterpret_cast<LPARAM>(control));
}

LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return ControlDefault(window, message, wParam, lParam);
}

}  // namespace standin::windows
