/*
 * Reads and changes the state of windows in the shared registry: enabled, visible, in front,
 * position, child text and user data. Calls pass the gate before touching it, and a handle that
 * Find doesn't know gives a zero result. Changes are stored before the window's procedure is told,
 * so a handler sees the new state. That handler may destroy the window, so old values are saved
 * beforehand.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/window_registry.h"

using namespace standin::windows;

namespace {

bool Gate(const char* operation) { return SUCCEEDED(standin::EnterOperation(operation)); }

}  // namespace

BOOL EnableWindow(HWND handle, BOOL enable) {
  if (!Gate("EnableWindow")) return FALSE;
  Window* window = Find(handle);
  if (!window) return FALSE;
  const bool wasEnabled = window->enabled;
  window->enabled = enable != FALSE;
  // Sent on a real change only; enabling an enabled window stays silent.
  if (wasEnabled != window->enabled) CallProc(handle, WM_ENABLE, window->enabled ? TRUE : FALSE, 0);
  // Tells whether the window was disabled before, so disabling an enabled one gives FALSE although
  // it worked.
  return wasEnabled ? FALSE : TRUE;
}

BOOL IsWindowEnabled(HWND handle) {
  if (!Gate("IsWindowEnabled")) return FALSE;
  const Window* window = Find(handle);
  return window && window->enabled ? TRUE : FALSE;
}

BOOL ShowWindow(HWND handle, int command) {
  if (!Gate("ShowWindow")) return FALSE;
  Window* window = Find(handle);
  if (!window) return FALSE;
  const bool wasVisible = window->visible;
  // Any command but SW_HIDE counts as showing.
  window->visible = command != SW_HIDE;
  if (wasVisible != window->visible) CallProc(handle, WM_SHOWWINDOW, window->visible ? TRUE : FALSE, 0);
  // Find comes first because the WM_SHOWWINDOW handler may have destroyed the window, and
  // window->visible would then read freed memory. A top-level window comes to the front even if it
  // was visible already.
  if (Find(handle) && window->visible && !window->parent) State().foreground = handle;
  return wasVisible ? TRUE : FALSE;
}

BOOL UpdateWindow(HWND handle) {
  if (!Gate("UpdateWindow")) return FALSE;
  const Window* window = Find(handle);
  if (!window) return FALSE;
  // Calls the procedure directly and keeps no record of what needs painting, so each call on a
  // visible window paints.
  if (window->visible) CallProc(handle, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL SetForegroundWindow(HWND handle) {
  if (!Gate("SetForegroundWindow")) return FALSE;
  Window* window = Find(handle);
  while (window && window->parent) window = Find(window->parent);
  // The loop has climbed from a child to its top-level window, the kind that foreground holds.
  if (!window) return FALSE;
  State().foreground = window->handle;
  return TRUE;
}

HWND GetForegroundWindow() {
  if (!Gate("GetForegroundWindow")) return nullptr;
  return State().foreground;
}

BOOL GetWindowRect(HWND handle, LPRECT rect) {
  if (!Gate("GetWindowRect")) return FALSE;
  const Window* window = Find(handle);
  if (!window || !rect) return FALSE;
  *rect = window->rect;
  // The stand-in draws no frames, so a parent's client area starts at its outer corner.
  for (const Window* parent = Find(window->parent); parent; parent = Find(parent->parent)) {
    // Both horizontal edges move by the parent's left, which keeps the width. A child from 10 to
    // 60, in a parent at 100 inside a window at 300, ends up from 410 to 460.
    rect->left += parent->rect.left;
    rect->right += parent->rect.left;
    rect->top += parent->rect.top;
    rect->bottom += parent->rect.top;
  }
  return TRUE;
}

HWND GetParent(HWND handle) {
  if (!Gate("GetParent")) return nullptr;
  const Window* window = Find(handle);
  if (!window) return nullptr;
  return window->parent ? window->parent : window->owner;
}

HWND GetDlgItem(HWND handle, int identifier) {
  if (!Gate("GetDlgItem")) return nullptr;
  const Window* window = Find(handle);
  if (!window) return nullptr;
  // Looks at direct children in creation order, so the oldest wins if two share an identifier.
  const auto it = std::find_if(window->children.begin(), window->children.end(),
                               [identifier](HWND child) { return Find(child)->identifier == identifier; });
  return it == window->children.end() ? nullptr : *it;
}

UINT GetDlgItemTextW(HWND handle, int identifier, LPWSTR text, int size) {
  if (!Gate("GetDlgItemTextW")) return 0;
  // Leaves the caller a terminated string even if no child matches.
  if (text && size > 0) text[0] = u'\0';
  const Window* window = Find(handle);
  if (!window) return 0;
  for (HWND child : window->children)
    if (Find(child)->identifier == identifier)
      return static_cast<UINT>(CallProc(child, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(text)));
  return 0;
}

BOOL SetDlgItemTextW(HWND handle, int identifier, LPCWSTR text) {
  if (!Gate("SetDlgItemTextW")) return FALSE;
  const Window* window = Find(handle);
  if (!window) return FALSE;
  // Goes through the child's procedure rather than writing its text, so that EditProc, for one,
  // also drops its selection.
  for (HWND child : window->children)
    if (Find(child)->identifier == identifier)
      return static_cast<BOOL>(CallProc(child, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)));
  return FALSE;
}

LONG_PTR GetWindowLongPtrW(HWND handle, int index) {
  if (!Gate("GetWindowLongPtrW")) return 0;
  const Window* window = Find(handle);
  // Just GWLP_USERDATA is kept; other indexes read as 0, like a value not yet set.
  return window && index == GWLP_USERDATA ? window->userData : 0;
}

LONG_PTR SetWindowLongPtrW(HWND handle, int index, LONG_PTR value) {
  if (!Gate("SetWindowLongPtrW")) return 0;
  Window* window = Find(handle);
  if (!window || index != GWLP_USERDATA) return 0;
  // Gives back the old value, so 0 may mean either a first use or a failure.
  return std::exchange(window->userData, value);
}
