/*
 * Plays the user by posting messages to the window system's queue, and reads windows and fonts
 * straight from their registries. The actions on controls first check that the user could reach
 * the target. Their true result means only that the messages were posted: the effect comes when a
 * message loop dispatches them, so a test must let the loop run before it inspects the outcome.
 */
#include "platform/testing/window_driver.h"

#include <algorithm>
#include <utility>

#include "platform/linux/user32/gdi_font.h"
#include "platform/linux/user32/idle_actions.h"
#include "platform/linux/user32/window_controls.h"
#include "platform/linux/user32/window_registry.h"

namespace standin::testing {

using namespace standin::windows;

namespace {

// Find comes first, so an unknown handle ends the test before windowClass is read. The kind check
// keeps a message meant for one control from going to another.
bool Reachable(HWND handle, ControlKind kind) {
  const Window* window = Find(handle);
  return window && window->windowClass->kind == kind && ReachableByUser(handle);
}

void Post(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  State().queue.push_back(MSG{window, message, wParam, lParam, 0, POINT{0, 0}});
}

}  // namespace

void QueueUserActions(std::vector<UserAction> actions) { QueueIdleActions(std::move(actions)); }
void ClearUserActions() { ClearIdleActions(); }

bool Click(HWND control) {
  if (!Reachable(control, ControlKind::kButton)) return false;
  Post(control, BM_CLICK, 0, 0);
  return true;
}

bool TypeText(HWND edit, std::u16string_view text) {
  if (!Reachable(edit, ControlKind::kEdit)) return false;
  // 0 to -1 selects the whole text, so the first character typed replaces it. An empty text posts
  // this message alone; ClearText is the call that empties an edit.
  Post(edit, EM_SETSEL, 0, -1);
  for (const char16_t unit : text) Post(edit, WM_CHAR, unit, 0);
  return true;
}

bool ClearText(HWND edit) {
  if (!Reachable(edit, ControlKind::kEdit)) return false;
  Post(edit, EM_SETSEL, 0, -1);
  Post(edit, WM_CHAR, VK_BACK, 0);
  return true;
}

bool MoveSlider(HWND trackbar, int position) {
  if (!Reachable(trackbar, ControlKind::kTrackbar)) return false;
  // A negative position survives the trip through WPARAM, because TrackbarProc casts it back to
  // int and clamps it: -5 on a range of 0 to 100 gives 0.
  Post(trackbar, kUserMovesThumb, static_cast<WPARAM>(position), 0);
  return true;
}

bool SelectListItem(HWND comboBox, int index) {
  const Window* window = Find(comboBox);
  // The order matters: Reachable proves that window is not null before items is read, and the sign
  // test keeps a negative index from becoming a huge size_t.
  if (!Reachable(comboBox, ControlKind::kComboBox) || index < 0 || static_cast<size_t>(index) >= window->items.size())
    return false;
  Post(comboBox, kUserPicksItem, static_cast<WPARAM>(index), 0);
  return true;
}

bool PressCloseBox(HWND window) {
  const Window* target = Find(window);
  // Only a top-level window with WS_SYSMENU has a close box to press, so a child window is
  // refused.
  if (!target || target->parent || !(target->style & WS_SYSMENU) || !ReachableByUser(window)) return false;
  Post(window, WM_SYSCOMMAND, SC_CLOSE, 0);
  return true;
}

void PressKey(HWND focus, int virtualKey) {
  // No reachability check is made here; the caller names the window with the focus. The final 1 is
  // the repeat count in lParam.
  Post(focus, WM_KEYDOWN, static_cast<WPARAM>(virtualKey), 1);
  Post(focus, WM_KEYUP, static_cast<WPARAM>(virtualKey), 1);
}

HWND FindTopLevelWindow(std::u16string_view className) {
  const auto& topLevel = State().topLevel;
  // The search runs from the back of the list, so of two windows of one class the later entry is
  // found.
  const auto it = std::find_if(topLevel.rbegin(), topLevel.rend(),
                               [&](HWND handle) { return Find(handle)->windowClass->name == className; });
  return it == topLevel.rend() ? nullptr : *it;
}

HWND FindControl(HWND window, int identifier) {
  for (HWND child : Children(window))
    if (Find(child)->identifier == identifier) return child;
  return nullptr;
}

std::vector<HWND> Children(HWND window) {
  const Window* parent = Find(window);
  // The list is returned as a copy, so a caller can walk it while windows are being destroyed.
  return parent ? parent->children : std::vector<HWND>();
}

std::optional<WindowSnapshot> Inspect(HWND handle) {
  const Window* w = Find(handle);
  if (!w) return std::nullopt;
  // The values are matched to WindowSnapshot's fields by position, so a field added or moved there
  // needs the same change here.
  return WindowSnapshot{w->windowClass->name, w->text,     w->style,   w->exStyle,  w->rect, w->parent, w->owner,
                        w->identifier,        w->instance, w->enabled, w->visible,  w->font, w->check,  w->rangeMin,
                        w->rangeMax,          w->position, w->items,   w->selection};
}

std::optional<gdi::FontParameters> InspectFont(HFONT font) {
  const gdi::FontParameters* f = gdi::FindFont(font);
  if (!f) return std::nullopt;
  return *f;
}

int LiveWindowCount() { return LiveTopLevelCount(); }
// The windows:: prefix is needed: without it the name would find this function itself and recurse
// without end.
int LiveControlCount() { return windows::LiveControlCount(); }
int LiveFontCount() { return gdi::LiveFontCount(); }
int FontsDeletedInUse() { return gdi::FontsDeletedInUse(); }
int QueuedMessageCount() { return static_cast<int>(State().queue.size()); }

}  // namespace standin::testing
