/*
 * Creates windows and takes them apart, keeping the registry's map, child lists and top-level list
 * in step. A new window is registered before its first message, so its procedure can already look
 * it up. Destruction takes owned windows first, then sends WM_DESTROY down the tree, then releases
 * from the leaves up. Procedures run in between and may destroy windows themselves, so handles are
 * looked up again afterwards.
 */
#include <algorithm>
#include <memory>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/user32/window_registry.h"
#include "standin/utf16_conversion.h"

namespace standin::windows {
namespace {

void Unlink(HWND handle) {
  Registry& state = State();
  const Window* window = Find(handle);
  if (Window* parent = Find(window->parent)) std::erase(parent->children, handle);
  std::erase(state.topLevel, handle);
  std::erase_if(state.queue, [handle](const MSG& message) { return message.hwnd == handle; });
  if (state.foreground == handle) state.foreground = nullptr;
  // Goes last: it frees the Window, whose parent field is read above.
  state.windows.erase(handle);
}

// WM_DESTROY goes to the window before its children, WM_NCDESTROY to the children first.
void SendDestroy(HWND handle) {
  Window* window = Find(handle);
  if (!window) return;
  window->destroying = true;
  window->visible = false;
  CallProc(handle, WM_DESTROY, 0, 0);
  window = Find(handle);
  if (!window) return;
  // Loops over a copy, because a handler may destroy a child and so change the vector.
  for (HWND child : std::vector<HWND>(window->children)) SendDestroy(child);
}

void Release(HWND handle) {
  Window* window = Find(handle);
  if (!window) return;
  // Needs a copy too: each Release takes its child out of window->children through Unlink.
  for (HWND child : std::vector<HWND>(window->children)) Release(child);
  CallProc(handle, WM_NCDESTROY, 0, 0);
  if (Find(handle)) Unlink(handle);
}

bool Destroy(HWND handle) {
  Window* window = Find(handle);
  // A WM_DESTROY handler that destroys its own window again gets false here instead of starting a
  // second round.
  if (!window || window->destroying) return false;
  window->destroying = true;
  std::vector<HWND> owned;
  // Gathered first, since Destroy removes entries from topLevel.
  for (HWND other : State().topLevel)
    if (Find(other)->owner == handle) owned.push_back(other);
  for (HWND other : owned) Destroy(other);
  SendDestroy(handle);
  Release(handle);
  return true;
}

}  // namespace
}  // namespace standin::windows

using namespace standin::windows;

HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  if (FAILED(standin::EnterOperationWith("CreateWindowExW", [&] {
        return standin::ToUtf8(className ? className : u"") + ", " + std::to_string(reinterpret_cast<intptr_t>(menu));
      })))
    return nullptr;
  if (!className) return nullptr;
  const WindowClass* windowClass = FindClass(className, instance);
  const bool child = (style & WS_CHILD) != 0;
  // A child needs a live parent; a top-level window may have no owner, but one that is given must
  // be live.
  if (!windowClass || (child && !Find(parent)) || (!child && parent && !Find(parent))) return nullptr;

  auto window = std::make_unique<Window>();
  const HWND handle = NewHandle();
  window->handle = handle;
  window->windowClass = windowClass;
  window->text = windowName ? windowName : u"";
  window->style = style;
  window->exStyle = exStyle;
  window->rect = RECT{x, y, x + width, y + height};
  (child ? window->parent : window->owner) = parent;
  // For a child the menu argument carries the control's identifier, which GetDlgItem and
  // WM_COMMAND go by.
  window->identifier = child ? static_cast<int>(reinterpret_cast<intptr_t>(menu)) : 0;
  window->instance = instance;
  window->enabled = (style & WS_DISABLED) == 0;
  window->visible = (style & WS_VISIBLE) != 0;
  Registry& state = State();
  state.windows.emplace(handle, std::move(window));
  if (child)
    Find(parent)->children.push_back(handle);
  else
    state.topLevel.push_back(handle);

  CREATESTRUCTW create{param,      instance,  menu,   parent, height, width, y, x, static_cast<LONG>(style),
                       windowName, className, exStyle};
  const LPARAM createParam = reinterpret_cast<LPARAM>(&create);
  // WM_NCCREATE refuses with 0 and WM_CREATE with -1; after the first refusal WM_CREATE isn't
  // sent. The window then goes through normal destruction, so its procedure still gets WM_DESTROY
  // and WM_NCDESTROY.
  if (!CallProc(handle, WM_NCCREATE, 0, createParam) || CallProc(handle, WM_CREATE, 0, createParam) == -1) {
    Destroy(handle);
    return nullptr;
  }
  if (!child && Find(handle) && Find(handle)->visible) state.foreground = handle;
  // The procedure may have destroyed the window during WM_CREATE; the caller then gets null, not a
  // dead handle.
  return Find(handle) ? handle : nullptr;
}

BOOL DestroyWindow(HWND window) {
  if (FAILED(standin::EnterOperation("DestroyWindow"))) return FALSE;
  return Destroy(window) ? TRUE : FALSE;
}

BOOL IsWindow(HWND window) {
  if (FAILED(standin::EnterOperation("IsWindow"))) return FALSE;
  return Find(window) ? TRUE : FALSE;
}
