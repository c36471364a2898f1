#pragma once
// The Media Foundation subset the plug-in calls: the system headers on Windows,
// the stand-in (an FFmpeg-backed sink writer) on Linux.
#include "win32.h"
#ifdef _WIN32
#include <codecapi.h>
#include <mfapi.h>
#include <mferror.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#else
#include "standin/mf_interfaces.h"
#endif
