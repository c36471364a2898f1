#pragma once
// The Win32 subset the plug-in calls: the system headers on Windows, the stand-in on Linux.
#include "wchar_type.h"
#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
// After windows.h, whose types they use. objbase.h gives COM's initialisation, which
// WIN32_LEAN_AND_MEAN leaves out.
#include <commctrl.h>
#include <objbase.h>
#else
#include "standin/kernel32.h"
#include "standin/ole32.h"
#include "standin/user32.h"
#include "standin/win32_types.h"
#endif
