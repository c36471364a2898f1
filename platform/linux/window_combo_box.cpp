/*
 * Answers the messages of a drop-down list from the items and selection kept in its registry
 * Window. CB_ERR stands for no selection and also answers a CB_ message whose index is out of
 * range. A selection set by message is silent, while a user's pick notifies the parent.
 */
#include <algorithm>

#include "platform/linux/window_controls.h"
#include "platform/linux/window_registry.h"

namespace standin::windows {
namespace {

// With a null buffer or zero size it copies nothing and returns the full length. Otherwise one
// unit is kept for the NUL: with size 4, "Hello" is stored as "Hel" and 3 is returned.
LRESULT CopyOut(const std::u16string& text, LPWSTR buffer, size_t size) {
  if (!buffer || size == 0) return static_cast<LRESULT>(text.size());
  const size_t copied = std::min(size - 1, text.size());
  std::copy_n(text.begin(), copied, buffer);
  buffer[copied] = u'\0';
  return static_cast<LRESULT>(copied);
}

}  // namespace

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
    case CB_GETCOUNT:
      return static_cast<LRESULT>(count);
    case CB_GETCURSEL:
      return window->selection;
    case CB_SETCURSEL:
      // WPARAM is unsigned, so an index of -1 arrives as a huge number, fails the test and clears
      // the selection.
      window->selection = wParam < count ? static_cast<int>(wParam) : CB_ERR;
      return wParam < count ? static_cast<LRESULT>(wParam) : CB_ERR;
    case CB_GETLBTEXTLEN:
      return wParam < count ? static_cast<LRESULT>(items[wParam].size()) : CB_ERR;
    case CB_GETLBTEXT:
      // The caller's buffer holds the item and its NUL, as CB_GETLBTEXTLEN told it.
      return wParam < count ? CopyOut(items[wParam], reinterpret_cast<LPWSTR>(lParam), items[wParam].size() + 1) : CB_ERR;
    case WM_GETTEXT:
      return CopyOut(window->selection == CB_ERR ? std::u16string() : items[static_cast<size_t>(window->selection)],
                     reinterpret_cast<LPWSTR>(lParam), static_cast<size_t>(wParam));
    case WM_GETTEXTLENGTH:
      return window->selection == CB_ERR ? 0 : static_cast<LRESULT>(items[static_cast<size_t>(window->selection)].size());
    case kUserPicksItem:
      if (wParam >= count) return 0;
      // Stored before the parent is notified, so a handler that sends CB_GETCURSEL gets the new
      // item.
      window->selection = static_cast<int>(wParam);
      NotifyParent(handle, CBN_SELCHANGE);
      return 0;
    default:
      return ControlDefault(handle, message, wParam, lParam);
  }
}

}  // namespace standin::windows
