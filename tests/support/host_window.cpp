/*
 * Registers a bare window class, leaving every field but three zero or null.
 */
#include "tests/support/host_window.h"

ATOM RegisterHostWindowClass(HINSTANCE instance, const WCHAR* className) {
  WNDCLASSW hostClass{};
  hostClass.lpfnWndProc = DefWindowProcW;
  hostClass.hInstance = instance;
  hostClass.lpszClassName = className;
  return RegisterClassW(&hostClass);
}
