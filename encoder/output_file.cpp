/*
 * Frees the temporary name before an export writes to it and moves the finished file onto the
 * target afterwards. ClearTemporaryName sets claimed_ and Publish sets settled_; the destructor
 * deletes the temporary file only when the first is set and the second is not. A name that could
 * not be freed is therefore left alone.
 */
#include "encoder/output_file.h"

#include <string_view>

#include "encoder/export_messages.h"
#include "encoder/temporary_name.h"

namespace {

bool SizeOf(const std::basic_string<WCHAR>& path, WIN32_FILE_ATTRIBUTE_DATA* data) {
  return GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, data) != FALSE;
}

}  // namespace

OutputFile::OutputFile(const WCHAR* target)
    : target_(target ? target : WL_TEXT("")),
      temporary_(temporary_name::TemporaryNameOf(std::basic_string_view<WCHAR>(target_))) {}

OutputFile::~OutputFile() {
  if (!claimed_ || settled_) return;
  try {
    DeleteFileW(temporary_.c_str());
  } catch (...) {
  }
}

bool OutputFile::ClearTemporaryName() {
  if (target_.empty()) return false;
  claimed_ = FreeTemporaryName();
  return claimed_;
}

bool OutputFile::FreeTemporaryName() const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  // Nothing there, or nothing to read: a file the writer cannot make, it says so itself.
  if (!SizeOf(temporary_, &data)) return true;
  // A directory or link can also report size 0, so it is moved aside, not taken for an empty file
  // to reuse.
  const bool plainFile = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
  if (plainFile && data.nFileSizeHigh == 0 && data.nFileSizeLow == 0) return true;
  for (int n = 1; n <= temporary_name::kMostSetAside; ++n) {
    const std::basic_string<WCHAR> aside = temporary_name::SetAsideNameOf(std::basic_string_view<WCHAR>(target_), n);
    // With no replace flag a taken name fails the move: clip.partial-1.mp4 stays as it is and n =
    // 2 is tried.
    if (MoveFileExW(temporary_.c_str(), aside.c_str(), 0)) return true;
    const DWORD error = GetLastError();
    if (error != ERROR_ALREADY_EXISTS && error != ERROR_FILE_EXISTS) return false;
  }
  return false;
}

bool OutputFile::TargetExists() const {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  return SizeOf(target_, &data);
}

bool OutputFile::Publish(bool anySampleWritten) {
  // A file with no picture and no sound is no export: it does not take an earlier file's place.
  if (!anySampleWritten && TargetExists()) return true;
  if (MoveFileExW(temporary_.c_str(), target_.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    settled_ = true;
    return true;
  }
  // Set before the text is built, so the destructor keeps the finished file even if that throws.
  settled_ = true;
  const std::basic_string<WCHAR> text = export_messages::kNotReplaced + temporary_;
  MessageBoxW(nullptr, text.c_str(), export_messages::kErrorCaption, MB_OK | MB_ICONERROR);
  return false;
}
