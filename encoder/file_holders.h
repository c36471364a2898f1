#pragma once
// Whether anything holds a file open, told the one way Windows tells it whatever share
// mode the holder chose: an open that shares no reading or writing is refused with
// ERROR_SHARING_VIOLATION while any other open that reads or writes the file exists.
// Media Foundation documents neither the share mode of the writer's file nor when Release
// closes it.
#include "win32.h"

namespace file_holders {

// Polls of HoldOnceLetGo, and the wait between two: at most five seconds in all, a note
// for a debugger after one.
inline constexpr int kMostPolls = 250;
inline constexpr int kPollsBeforeNote = 50;
inline constexpr DWORD kPollMilliseconds = 20;

// This export's own open of its file once the writer let go of it: it shares only
// deletion, so another export that looks at the file finds it in use and leaves it, while
// this export's own rename or removal of it goes through. Closed with the hold.
class FileHold {
 public:
  FileHold() = default;
  ~FileHold();
  FileHold(const FileHold&) = delete;
  FileHold& operator=(const FileHold&) = delete;

  // Once the writer is released: waits until nothing else holds the file, a bounded
  // while, and holds it from the open that finds it free, so no moment between the two
  // is left to another export. Says so on OutputDebugStringW when it takes long or gives
  // up. False when the file is still held by another open, or gone.
  bool Take(const WCHAR* path);

 private:
  HANDLE file_ = INVALID_HANDLE_VALUE;
};

}  // namespace file_holders
