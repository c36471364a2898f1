#include "encoder/file_holders.h"

#include <string>

namespace file_holders {
namespace {

void Note(const WCHAR* text, const WCHAR* path) {
  const std::basic_string<WCHAR> line = std::basic_string<WCHAR>(text) + path;
  OutputDebugStringW(line.c_str());
}

}  // namespace

bool Held(const WCHAR* path) {
  const HANDLE file = CreateFileW(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file != INVALID_HANDLE_VALUE) {
    CloseHandle(file);
    return false;
  }
  return GetLastError() == ERROR_SHARING_VIOLATION;
}

bool WaitUntilLetGo(const WCHAR* path) {
  for (int poll = 0; poll < kMostPolls; ++poll) {
    if (!Held(path)) return true;
    if (poll == kPollsBeforeNote) Note(WL_TEXT("Wavelark: the writer still holds its file after a second: "), path);
    Sleep(kPollMilliseconds);
  }
  Note(WL_TEXT("Wavelark: the writer still holds its file after five seconds; going on: "), path);
  return false;
}

}  // namespace file_holders
