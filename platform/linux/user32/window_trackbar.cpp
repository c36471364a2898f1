/*
 * Answers the messages of a slider whose range and position live in its registry Window. Each
 * message that changes the range or the position clamps the position again, and only the user's
 * move calls the parent.
 */
#include <algorithm>

#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::windows {

// A horizontal slider. Setting the position by message tells nobody; a user's move
// (the test driver) tells the parent with WM_HSCROLL.
LRESULT TrackbarProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (!window) return 0;
  switch (message) {
    case TBM_GETPOS:
      return window->position;
    case TBM_GETRANGEMIN:
      return window->rangeMin;
    case TBM_GETRANGEMAX:
      return window->rangeMax;
    case TBM_SETRANGE:
      // The casts to short keep the sign: a word of 0xFFF6 becomes -10, not 65526.
      window->rangeMin = static_cast<short>(LOWORD(lParam));
      window->rangeMax = static_cast<short>(HIWORD(lParam));
      // std::clamp needs a low bound no greater than the high one. For a range of 10 to 5,
      // std::max makes both bounds 10.
      window->position = std::clamp(window->position, window->rangeMin, std::max(window->rangeMin, window->rangeMax));
      return 0;
    case TBM_SETPOS:
      window->position =
          std::clamp(static_cast<int>(lParam), window->rangeMin, std::max(window->rangeMin, window->rangeMax));
      return 0;
    case kUserMovesThumb: {
      window->position =
          std::clamp(static_cast<int>(wParam), window->rangeMin, std::max(window->rangeMin, window->rangeMax));
      const auto self = reinterpret_cast<LPARAM>(handle);
      // The position is already stored, so a parent that asks TBM_GETPOS while handling this gets
      // the new one.
      CallProc(window->parent, WM_HSCROLL, MAKEWPARAM(TB_THUMBTRACK, window->position), self);
      CallProc(window->parent, WM_HSCROLL, MAKEWPARAM(TB_ENDTRACK, 0), self);
      return 0;
    }
    default:
      return ControlDefault(handle, message, wParam, lParam);
  }
}

}  // namespace standin::windows
