/*
 * Works the settings window from the thread that owns it, looking it up afresh on each call, so no
 * handle is kept between calls. The readers and actions go through Control, which goes through
 * SettingsWindow and its thread-wide enumeration. Messages sent to a window of the same thread run
 * its procedure directly, so an action has been handled by the time its function returns.
 */
#include "tests/wine/settings_window_driver.h"

#include <commctrl.h>

namespace {

BOOL CALLBACK CollectSettingsWindow(HWND window, LPARAM found) {
  wchar_t className[64] = {};
  GetClassNameW(window, className, 64);
  if (std::wstring(className) == L"WavelarkConfig") reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
  // TRUE keeps the enumeration going after a match, so a second settings window is found too.
  return TRUE;
}

LRESULT CALLBACK HostWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}

}  // namespace

std::vector<HWND> SettingsWindows() {
  std::vector<HWND> found;
  EnumThreadWindows(GetCurrentThreadId(), CollectSettingsWindow, reinterpret_cast<LPARAM>(&found));
  return found;
}

HWND SettingsWindow() {
  std::vector<HWND> found = SettingsWindows();
  return found.size() == 1 ? found[0] : nullptr;
}

HWND Control(int id) {
  HWND window = SettingsWindow();
  return window != nullptr ? GetDlgItem(window, id) : nullptr;
}

std::wstring WindowText(HWND window) {
  wchar_t text[256] = {};
  GetWindowTextW(window, text, 256);
  return text;
}

std::wstring ControlText(int id) { return WindowText(Control(id)); }

bool Checked(int id) { return SendMessageW(Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED; }

bool Enabled(int id) { return IsWindowEnabled(Control(id)) != FALSE; }

int SliderPosition() { return static_cast<int>(SendMessageW(Control(kQualitySlider), TBM_GETPOS, 0, 0)); }

void Click(int id) { SendMessageW(Control(id), BM_CLICK, 0, 0); }

void TypeInto(int id, const std::wstring& text) {
  HWND edit = Control(id);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  // Backspace deletes the selection first, so an empty text leaves the edit empty instead of
  // unchanged.
  SendMessageW(edit, WM_CHAR, VK_BACK, 1);
  for (wchar_t c : text) SendMessageW(edit, WM_CHAR, c, 1);
}

void PressKey(int id, UINT key, int times) {
  HWND target = id == 0 ? SettingsWindow() : Control(id);
  UINT scan = MapVirtualKeyW(key, MAPVK_VK_TO_VSC);
  // The low word is the repeat count and bits 16 to 23 the scan code: Tab, scan code 0x0F, gives
  // 0x000F0001.
  LPARAM down = 1 | static_cast<LPARAM>(scan) << 16;
  // Bits 30 and 31 say that the key was down and is now released.
  LPARAM up = down | 0xC0000000;
  for (int i = 0; i < times; ++i) {
    SendMessageW(target, WM_KEYDOWN, key, down);
    SendMessageW(target, WM_KEYUP, key, up);
  }
}

void PressCloseBox() { SendMessageW(SettingsWindow(), WM_SYSCOMMAND, SC_CLOSE, 0); }

HWND MakeHostWindow(const RECT& where) {
  // A class name can be registered once per module, so later calls reuse the first registration.
  static bool registered = false;
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!registered) {
    WNDCLASSW hostClass = {};
    hostClass.lpfnWndProc = HostWindowProc;
    hostClass.hInstance = instance;
    hostClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_APPWORKSPACE + 1);
    hostClass.lpszClassName = L"WavelarkTestHost";
    RegisterClassW(&hostClass);
    registered = true;
  }
  // A popup keeps the rectangle exactly: no minimum tracking size applies to it.
  HWND host = CreateWindowExW(0, L"WavelarkTestHost", L"host", WS_POPUP | WS_VISIBLE, where.left, where.top,
                              where.right - where.left, where.bottom - where.top, nullptr, nullptr, instance, nullptr);
  return host;
}

void DestroyHostWindow(HWND host) {
  if (host != nullptr) DestroyWindow(host);
}
