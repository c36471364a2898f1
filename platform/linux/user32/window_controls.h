#pragma once
// Window procedures of the built-in control classes of the headless window system.
#include "standin/user32.h"

namespace standin::windows {

// What a user does with the mouse on a slider or a drop-down list, posted by the test
// driver; no program sends these.
inline constexpr UINT kUserMovesThumb = WM_USER + 0x7F00;  // wParam: the position dragged to
inline constexpr UINT kUserPicksItem = WM_USER + 0x7F01;   // wParam: the index of the item

LRESULT ButtonProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT StaticProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT EditProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT ComboBoxProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT TrackbarProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// What every built-in control does with a message it has no handling of its own for:
// keeps its font (WM_SETFONT, WM_GETFONT), and passes the rest to DefWindowProcW.
LRESULT ControlDefault(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Tells the parent of a control, as WM_COMMAND with the control's identifier.
void NotifyParent(HWND control, int code);

}  // namespace standin::windows
