/*
 * Holds the one Registry the window code shares, and resolves handles to windows and names to
 * classes. Built-in classes sit in a constant list apart from the registered ones, and FindClass
 * searches both. A window keeps the class pointer found there, and CallProc reaches its procedure
 * through it.
 */
#include "platform/linux/user32/window_registry.h"

#include <algorithm>

#include "platform/linux/user32/window_controls.h"

namespace standin::windows {
namespace {

// Folds A to Z alone; other letters must match exactly.
char16_t Folded(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }

bool SameName(std::u16string_view a, std::u16string_view b) {
  return a.size() == b.size() &&
         std::equal(a.begin(), a.end(), b.begin(), [](char16_t x, char16_t y) { return Folded(x) == Folded(y); });
}

WindowClass SystemClass(std::u16string name, WNDPROC proc, ControlKind kind) {
  WNDCLASSW fields{};
  fields.lpfnWndProc = proc;
  return WindowClass{std::move(name), fields, kind, true};
}

// Built on first use and not changed later, so pointers into the vector, which windows keep, stay
// valid.
const std::vector<WindowClass>& SystemClasses() {
  static const std::vector<WindowClass> classes{
      SystemClass(u"BUTTON", ButtonProc, ControlKind::kButton),
      SystemClass(u"STATIC", StaticProc, ControlKind::kStatic),
      SystemClass(u"EDIT", EditProc, ControlKind::kEdit),
      SystemClass(u"COMBOBOX", ComboBoxProc, ControlKind::kComboBox),
      SystemClass(u"msctls_trackbar32", TrackbarProc, ControlKind::kTrackbar),
  };
  return classes;
}

}  // namespace

Registry& State() {
  // Destroyed with the library: at unload the entry routine has closed the window first.
  static Registry registry;
  return registry;
}

Window* Find(HWND handle) {
  if (!handle) return nullptr;
  auto& windows = State().windows;
  const auto it = windows.find(handle);
  // Borrowed from the map: the pointer dies when the window is unlinked, so don't use it after a
  // call that can destroy windows.
  return it == windows.end() ? nullptr : it->second.get();
}

HWND NewHandle() {
  Registry& state = State();
  // Handles run 0x10010, 0x10020 and so on without reuse, so a stale one finds nothing.
  state.nextHandle += 0x10;
  return reinterpret_cast<HWND>(state.nextHandle);
}

LRESULT CallProc(HWND handle, UINT message, WPARAM wParam, LPARAM lParam) {
  const Window* window = Find(handle);
  if (!window) return 0;
  return window->windowClass->fields.lpfnWndProc(handle, message, wParam, lParam);
}

bool ReachableByUser(HWND handle) {
  for (const Window* window = Find(handle); window; window = Find(window->parent))
    if (!window->enabled || !window->visible) return false;
  // For an unknown handle the loop body doesn't run, so this check is what gives false.
  return Find(handle) != nullptr;
}

const WindowClass* FindClass(std::u16string_view name, HINSTANCE instance) {
  const Registry& state = State();
  // Searched first, so the program's own class hides a built-in one of the same name, for its own
  // instance.
  for (const auto& entry : state.classes)
    if (entry->fields.hInstance == instance && SameName(entry->name, name)) return entry.get();
  for (const WindowClass& entry : SystemClasses()) {
    if (entry.kind == ControlKind::kTrackbar && !state.commonControls) continue;
    if (SameName(entry.name, name)) return &entry;
  }
  return nullptr;
}

int LiveTopLevelCount() { return static_cast<int>(State().topLevel.size()); }

// CreateWindowExW lists a window in topLevel unless it is a child, so the difference counts
// children at any depth.
int LiveControlCount() { return static_cast<int>(State().windows.size() - State().topLevel.size()); }

}  // namespace standin::windows
