/*
 * Registers and removes the program's window classes in the shared registry, and looks them up
 * together with the built-in ones through FindClass. Cursor handles and the switch for the common
 * controls are here too. Calls pass the operation gate first and do nothing more if it refuses.
 */
#include <memory>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/window_registry.h"
#include "standin/utf16_conversion.h"

using namespace standin::windows;

namespace {

// Atoms of the program's own classes start where Windows starts them.
constexpr ATOM kFirstClassAtom = 0xC000;

}  // namespace

ATOM RegisterClassW(const WNDCLASSW* windowClass) {
  if (FAILED(standin::EnterOperationWith("RegisterClassW", [&] {
        return windowClass && windowClass->lpszClassName ? standin::ToUtf8(windowClass->lpszClassName) : std::string();
      })))
    return 0;
  if (!windowClass || !windowClass->lpszClassName || !windowClass->lpfnWndProc) return 0;
  Registry& state = State();
  const WindowClass* existing = FindClass(windowClass->lpszClassName, windowClass->hInstance);
  // A built-in class is no obstacle: the program may register the same name, and FindClass then
  // prefers its class for that instance.
  if (existing && !existing->system) return 0;
  auto entry =
      std::make_unique<WindowClass>(WindowClass{windowClass->lpszClassName, *windowClass, ControlKind::kNone, false});
  // Both pointers refer to the caller's memory, which needn't outlive this call; the name lives on
  // as a string in entry->name.
  entry->fields.lpszClassName = nullptr;
  entry->fields.lpszMenuName = nullptr;
  state.classes.push_back(std::move(entry));
  return static_cast<ATOM>(kFirstClassAtom + state.classes.size() - 1);
}

BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  if (FAILED(standin::EnterOperationWith("UnregisterClassW",
                                         [&] { return className ? standin::ToUtf8(className) : std::string(); })))
    return FALSE;
  if (!className) return FALSE;
  Registry& state = State();
  const WindowClass* entry = FindClass(className, instance);
  if (!entry || entry->system) return FALSE;
  // Windows hold a plain pointer to their class and CallProc calls through it, so a class can't go
  // while one still uses it.
  for (const auto& [handle, window] : state.windows)
    if (window->windowClass == entry) return FALSE;
  std::erase_if(state.classes, [&](const auto& owned) { return owned.get() == entry; });
  return TRUE;
}

BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* windowClass) {
  if (FAILED(standin::EnterOperation("GetClassInfoW"))) return FALSE;
  if (!className || !windowClass) return FALSE;
  const WindowClass* entry = FindClass(className, instance);
  if (!entry) return FALSE;
  *windowClass = entry->fields;
  // The stored field is null, so the name comes from the entry; the pointer is good until the
  // class is unregistered.
  windowClass->lpszClassName = entry->name.c_str();
  return TRUE;
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR cursorName) {
  if (FAILED(standin::EnterOperation("LoadCursorW"))) return nullptr;
  // Only the system's shared cursors exist, each a fixed handle made from its number.
  if (instance) return nullptr;
  const auto number = reinterpret_cast<UINT_PTR>(cursorName);
  // The number travels in place of a string pointer, so a value above 0xFFFF is taken as a real
  // name and refused. Number 0x7F00 gives handle 0x77F00.
  if (number == 0 || number > 0xFFFF) return nullptr;
  return reinterpret_cast<HCURSOR>(0x70000 + number);
}

void InitCommonControls() {
  if (FAILED(standin::EnterOperation("InitCommonControls"))) return;
  State().commonControls = true;
}
