/*
 * Sorts what lies at a slot's path into a SlotState: by attributes first, then by an exclusive
 * open, then by size, and last by walking the file's boxes. Once the attributes are read the
 * answer starts as kKept, so a file that cannot be opened or measured is kept.
 */
#include "encoder/slot_file.h"

namespace {

bool Plays(HANDLE file) {
  LARGE_INTEGER size{};
  if (!GetFileSizeEx(file, &size) || size.QuadPart < 0) return true;  // unreadable: kept
  // Eight bytes hold a box's length and type, so a short read is enough for a small box at the end
  // of the file; the caller's zeroed header covers the rest.
  return TopLevelBoxesPlay(uint64_t(size.QuadPart), [file](uint64_t at, uint8_t(&header)[16]) {
    LARGE_INTEGER offset{};
    offset.QuadPart = LONGLONG(at);
    DWORD read = 0;
    return SetFilePointerEx(file, offset, nullptr, FILE_BEGIN) && ReadFile(file, header, 16, &read, nullptr) &&
           read >= 8;
  });
}

}  // namespace

SlotFile LookAtSlot(const std::basic_string<WCHAR>& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &data)) return {};
  SlotFile slot{SlotState::kKept,
                uint64_t(data.ftLastWriteTime.dwHighDateTime) << 32 | data.ftLastWriteTime.dwLowDateTime};
  if ((data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0)
    return {SlotState::kNotAFile, slot.written};
  // Shares nothing: refused while any other open of the file exists, whatever its share mode.
  const HANDLE file =
      CreateFileW(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    if (GetLastError() == ERROR_SHARING_VIOLATION) slot.state = SlotState::kInUse;
    return slot;
  }
  if (GetFileType(file) != FILE_TYPE_DISK)
    slot.state = SlotState::kNotAFile;
  else if (data.nFileSizeHigh == 0 && data.nFileSizeLow == 0)
    slot.state = SlotState::kEmpty;
  else if (!Plays(file))
    slot.state = SlotState::kUnplayable;
  CloseHandle(file);
  return slot;
}
