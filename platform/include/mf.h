#pragma once
// The Media Foundation subset the plug-in calls: the system headers on Windows,
// the stand-in (an FFmpeg-backed sink writer) on Linux.
#include "win32.h"
#ifdef _WIN32
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>
#include <mferror.h>
#include <codecapi.h>
#else
#include "standin/mf_interfaces.h"
#endif
