#pragma once
// The editor's own window in tests: a plain class of the host's instance, whose windows
// stand for the main window that the settings window is modal to.
#include "win32.h"

// Registers className for instance with DefWindowProcW; the class's atom, 0 when the
// class could not be registered (one of that name is already there).
ATOM RegisterHostWindowClass(HINSTANCE instance, const WCHAR* className);
