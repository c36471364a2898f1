#pragma once
// The test driver of the headless window system (Linux only): acts as the user would,
// and shows what the windows hold.
//
// A modal loop waits in GetMessageW. Whenever GetMessageW finds the queue empty it runs
// the next queued user action; when none is left it closes the window in front as its
// close box would, so a loop never waits for a user who is not there.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/user32/font_parameters.h"
#include "standin/user32.h"

namespace standin::testing {

using UserAction = std::function<void()>;

// Appends actions, each run by one wait of GetMessageW.
void QueueUserActions(std::vector<UserAction> actions);
void ClearUserActions();

// What a user does. Each returns false, and does nothing, when the user cannot reach the
// control: it is missing, hidden or disabled, or a window it sits in is.
bool Click(HWND control);                            // a button, as BM_CLICK
bool TypeText(HWND edit, std::u16string_view text);  // selects all, then one WM_CHAR a character
bool ClearText(HWND edit);                           // selects all, then backspace
bool MoveSlider(HWND trackbar, int position);        // drags the thumb: WM_HSCROLL to the parent
bool SelectListItem(HWND comboBox, int index);       // picks an item: CBN_SELCHANGE to the parent
bool PressCloseBox(HWND window);                     // WM_SYSCOMMAND SC_CLOSE
// Posts the key's WM_KEYDOWN and WM_KEYUP to the window that has the keyboard focus.
void PressKey(HWND focus, int virtualKey);

// The newest live top-level window of this class, or null.
HWND FindTopLevelWindow(std::u16string_view className);
// The child with this identifier, or null (GetDlgItem without the call gate).
HWND FindControl(HWND window, int identifier);
std::vector<HWND> Children(HWND window);

struct WindowSnapshot {
  std::u16string className;
  std::u16string text;
  DWORD style;
  DWORD exStyle;
  RECT rect;  // as created: screen pixels for a top-level window, client pixels of the parent for a child
  HWND parent;
  HWND owner;
  int identifier;
  HINSTANCE instance;
  bool enabled;
  bool visible;
  HFONT font;
  int check;
  int rangeMin;
  int rangeMax;
  int position;
  std::vector<std::u16string> items;
  int selection;
};
std::optional<WindowSnapshot> Inspect(HWND window);

// A font as CreateFontW was asked for it.
std::optional<gdi::FontParameters> InspectFont(HFONT font);

int LiveWindowCount();   // top-level windows
int LiveControlCount();  // child windows
int LiveFontCount();
int FontsDeletedInUse();  // fonts deleted while a live window still used them
int QueuedMessageCount();

}  // namespace standin::testing
