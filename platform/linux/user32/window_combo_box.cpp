/*
 * Keeps a drop-down's items and selected index. The program's CB_SETCURSEL changes the index
 * silently, while the user's kUserPicksItem also sends CBN_SELCHANGE to the parent.
 */
#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::windows {

// A drop-down list: items in the order they were added, one selected or none (CB_ERR).
LRESULT ComboBoxProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (!window) return 0;
  auto& items = window->items;
  const auto count = static_cast<WPARAM>(items.size());
  switch (message) {
    case CB_ADDSTRING:
      items.emplace_back(lParam ? reinterpret_cast<LPCWSTR>(lParam) : u"");
      return static_cast<LRESULT>(items.size() - 1);
    case CB_GETCURSEL:
      return window->selection;
    case CB_SETCURSEL:
      // WPARAM is unsigned, so -1 becomes a huge index and clears the selection like any other
      // past the end: with three items, 2 selects and 3 clears.
      window->selection = wParam < count ? static_cast<int>(wParam) : CB_ERR;
      return wParam < count ? static_cast<LRESULT>(wParam) : CB_ERR;
    case kUserPicksItem:
      if (wParam >= count) return 0;
      window->selection = static_cast<int>(wParam);
      NotifyParent(handle, CBN_SELCHANGE);
      return 0;
    default:
      return ControlDefault(handle, message, wParam, lParam);
  }
}

}  // namespace standin::windows
