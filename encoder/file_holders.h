#pragma once
// Whether anything holds a file open, told the one way Windows tells it whatever share
// mode the holder chose: an open that shares nothing (share mode 0) is refused with
// ERROR_SHARING_VIOLATION while any other open of the file exists. Media Foundation
// documents neither the share mode of the writer's file nor when Release closes it.
#include "win32.h"

namespace file_holders {

// Polls of WaitUntilLetGo, and the wait between two: at most five seconds in all, a note
// for a debugger after one.
inline constexpr int kMostPolls = 250;
inline constexpr int kPollsBeforeNote = 50;
inline constexpr DWORD kPollMilliseconds = 20;

// True while another open holds the file; false when nothing does or nothing is there.
bool Held(const WCHAR* path);
// Once the writer is released: waits until nothing holds its file, a bounded while, and
// says so on OutputDebugStringW when it takes long or gives up. False when still held.
bool WaitUntilLetGo(const WCHAR* path);

}  // namespace file_holders
