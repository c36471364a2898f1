/*
 * Keeps the check state of buttons and turns a click into BN_CLICKED for the parent. The state
 * changes before the parent is told, so its handler already reads the new check.
 */
#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::windows {
namespace {

DWORD ButtonType(const Window& window) { return window.style & BS_TYPEMASK; }

bool IsRadio(const Window& window) {
  return ButtonType(window) == BS_AUTORADIOBUTTON || ButtonType(window) == BS_RADIOBUTTON;
}

// A group runs from a sibling with WS_GROUP up to the next one, in creation order.
void ClearGroupRadios(const Window& clicked) {
  const Window* parent = Find(clicked.parent);
  if (!parent) return;
  const auto& siblings = parent->children;
  size_t self = 0;
  while (siblings[self] != clicked.handle) ++self;
  // Steps back to the nearest sibling with WS_GROUP, or to index 0 if there is none. With radios A
  // (group), B, C (group), D and D clicked, first goes from 3 to 2, and the loop below clears C
  // alone.
  size_t first = self;
  while (first > 0 && !(Find(siblings[first])->style & WS_GROUP)) --first;
  for (size_t i = first; i < siblings.size(); ++i) {
    Window* sibling = Find(siblings[i]);
    // The first control usually carries WS_GROUP itself; without i > first the loop would stop
    // there at once.
    if (i > first && (sibling->style & WS_GROUP)) break;
    if (i != self && sibling->windowClass->kind == ControlKind::kButton && IsRadio(*sibling))
      sibling->check = BST_UNCHECKED;
  }
}

}  // namespace

LRESULT ButtonProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (!window) return 0;
  const DWORD type = ButtonType(*window);
  const bool checkable = type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON;
  switch (message) {
    case BM_GETCHECK:
      return checkable ? window->check : BST_UNCHECKED;
    case BM_SETCHECK:
      if (checkable) window->check = static_cast<int>(wParam);
      return 0;
    case BM_CLICK:
      if (type == BS_AUTOCHECKBOX) window->check = window->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
      if (type == BS_AUTORADIOBUTTON) {
        window->check = BST_CHECKED;
        ClearGroupRadios(*window);
      }
      // Comes last because the parent's handler may destroy this button, which would leave window
      // dangling.
      NotifyParent(handle, BN_CLICKED);
      return 0;
    default:
      return ControlDefault(handle, message, wParam, lParam);
  }
}

}  // namespace standin::windows
