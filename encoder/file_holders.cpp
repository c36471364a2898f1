/*
 * Retries one open of the file while it meets a sharing violation, and keeps the handle that
 * succeeds until the destructor closes it.
 */
#include "encoder/file_holders.h"

#include <string>

namespace file_holders {
namespace {

void Note(const WCHAR* text, const WCHAR* path) {
  const std::basic_string<WCHAR> line = std::basic_string<WCHAR>(text) + path;
  OutputDebugStringW(line.c_str());
}

}  // namespace

FileHold::~FileHold() {
  if (file_ != INVALID_HANDLE_VALUE) CloseHandle(file_);
}

bool FileHold::Take(const WCHAR* path) {
  for (int poll = 0; poll < kMostPolls; ++poll) {
    file_ = CreateFileW(path, GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file_ != INVALID_HANDLE_VALUE) return true;
    // Only a sharing violation can pass with waiting; a missing file, say, ends the wait at once.
    if (GetLastError() != ERROR_SHARING_VIOLATION) return false;
    // Equality gives one note per wait: poll 50 follows 50 sleeps of 20 ms.
    if (poll == kPollsBeforeNote) Note(WL_TEXT("Wavelark: the writer still holds its file after a second: "), path);
    Sleep(kPollMilliseconds);
  }
  Note(WL_TEXT("Wavelark: the writer still holds its file after five seconds; going on: "), path);
  return false;
}

}  // namespace file_holders
