#pragma once
// The headless window system's state: classes, live windows, the queue, the foreground.
// Everything here is reached on the one thread that uses windows, so nothing locks.
#include <deque>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "standin/user32.h"

namespace standin::windows {

enum class ControlKind { kNone, kButton, kStatic, kEdit, kComboBox, kTrackbar };

struct WindowClass {
  std::u16string name;  // as registered; compared without regard to case
  WNDCLASSW fields;     // lpszClassName and lpszMenuName are not kept
  ControlKind kind;
  bool system;  // found whatever instance is asked for
};

struct Window {
  HWND handle = nullptr;
  const WindowClass* windowClass = nullptr;
  std::u16string text;
  DWORD style = 0;
  DWORD exStyle = 0;
  RECT rect{};            // screen pixels for a top-level window, the parent's client pixels for a child
  HWND parent = nullptr;  // a child's parent
  HWND owner = nullptr;   // a top-level window's owner
  int identifier = 0;
  HINSTANCE instance = nullptr;
  bool enabled = true;
  bool visible = false;
  bool destroying = false;
  LONG_PTR userData = 0;
  std::vector<HWND> children;  // in creation order, which is also the tab and group order

  // Control state.
  HFONT font = nullptr;
  int check = BST_UNCHECKED;
  int rangeMin = 0;
  int rangeMax = 100;
  int position = 0;
  std::vector<std::u16string> items;
  int selection = CB_ERR;
  bool textSelected = false;  // the whole edit text is selected, so typing replaces it
};

struct Registry {
  std::vector<std::unique_ptr<WindowClass>> classes;
  std::map<HWND, std::unique_ptr<Window>> windows;
  std::vector<HWND> topLevel;  // in creation order
  std::deque<MSG> queue;
  bool quitPosted = false;
  int quitCode = 0;
  HWND foreground = nullptr;
  bool commonControls = false;
  uintptr_t nextHandle = 0x10000;
};

Registry& State();

// The window of this handle, or null once it is gone; a window being destroyed is still
// found until its WM_NCDESTROY has been handled.
Window* Find(HWND handle);
HWND NewHandle();

// Calls the window's procedure without passing the gate: for the stand-in's own
// messages inside an operation that already passed it. A missing window gives 0.
LRESULT CallProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam);

// The window and every ancestor enabled and visible: what decides whether a user can reach it.
bool ReachableByUser(HWND handle);

// Registered or built-in class by name, for an instance.
const WindowClass* FindClass(std::u16string_view name, HINSTANCE instance);

int LiveTopLevelCount();
int LiveControlCount();

}  // namespace standin::windows
