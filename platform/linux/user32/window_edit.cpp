#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::windows {

LRESULT EditProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  Window* window = Find(handle);
  if (!window) return 0;
  switch (message) {
    case EM_SETSEL:
      // (0, -1) selects everything; any other range is taken as the caret at the end.
      window->textSelected = wParam == 0 && lParam == -1;
      return 0;
    case WM_SETTEXT:
      window->textSelected = false;
      return ControlDefault(handle, message, wParam, lParam);
    case WM_CHAR: {
      if (!window->enabled) return 0;
      const auto typed = static_cast<char16_t>(wParam);
      if (typed == VK_BACK) {
        if (window->textSelected)
          window->text.clear();
        else if (!window->text.empty())
          window->text.pop_back();
        window->textSelected = false;
        return 0;
      }
      // A single-line box takes no control characters; ES_NUMBER refuses all but digits.
      if (typed < u' ' || ((window->style & ES_NUMBER) && (typed < u'0' || typed > u'9'))) return 0;
      if (window->textSelected) window->text.clear();
      window->textSelected = false;
      window->text.push_back(typed);
      return 0;
    }
    default:
      return ControlDefault(handle, message, wParam, lParam);
  }
}

}  // namespace standin::windows
