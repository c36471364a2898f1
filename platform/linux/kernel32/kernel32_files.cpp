// The file operations of the stand-in kernel32: Win32's contracts for moving and removing
// the user's files, on Linux calls that keep them. A file is "read-only" when its owner
// may not write it, and "held" while a stand-in sink writer has its flock.
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

namespace {

thread_local DWORD lastError = ERROR_SUCCESS;

BOOL Failed(DWORD error) {
  lastError = error;
  return FALSE;
}

DWORD FromErrno(int error) {
  switch (error) {
    case ENOENT:
      return ERROR_FILE_NOT_FOUND;
    case ENOTDIR:
      return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
    case EISDIR:
    case ELOOP:
      return ERROR_ACCESS_DENIED;
    case EEXIST:
    case ENOTEMPTY:
      return ERROR_ALREADY_EXISTS;
    case EWOULDBLOCK:
      return ERROR_SHARING_VIOLATION;
    case ENOSPC:
    case EDQUOT:
      return ERROR_DISK_FULL;
    case ENAMETOOLONG:
      return ERROR_FILENAME_EXCED_RANGE;
    case ENOMEM:
      return ERROR_NOT_ENOUGH_MEMORY;
    case EXDEV:
      return ERROR_NOT_SAME_DEVICE;
    case EIO:
      return ERROR_WRITE_FAULT;
    default:
      return ERROR_GEN_FAILURE;
  }
}

// A failure a test asked the gate for: its Win32 code when it carries one.
DWORD FromGate(HRESULT result) {
  const auto bits = static_cast<DWORD>(result);
  return (bits & 0xFFFF0000u) == 0x80070000u ? bits & 0xFFFFu : ERROR_GEN_FAILURE;
}

std::string Named(LPCWSTR name) { return name ? standin::ToUtf8(name) : std::string("null"); }

// A name in a missing folder is a missing path, a missing name in a folder that is there
// a missing file, as Windows tells the two apart.
DWORD Missing(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat folder {};
  return ::stat(path.substr(0, slash).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                        : ERROR_PATH_NOT_FOUND;
}

DWORD ErrorOf(int error, const std::string& path) { return error == ENOENT ? Missing(path) : FromErrno(error); }

bool HeldByWriter(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return false;
  struct stat status {};
  const bool held = ::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_SH | LOCK_NB) != 0 &&
                    errno == EWOULDBLOCK;
  ::close(fd);
  return held;
}

bool ReadOnly(const struct stat& status) { return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0; }

template <class Call>
int Retried(Call&& call) {
  int result;
  do result = call();
  while (result != 0 && errno == EINTR);
  return result;
}

// Never over an existing name: one call where the file system has it; else a second name
// for the file and then the first one removed; on file systems without hard links, a
// rename after the name was found free (a file made there in between is replaced).
int RenameNoReplace(const std::string& from, const std::string& to) {
  if (Retried([&] { return ::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE); }) == 0)
    return 0;
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  if (Retried([&] { return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0); }) == 0)
    return Retried([&] { return ::unlink(from.c_str()); });
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return -1;
  struct stat taken {};
  if (::lstat(to.c_str(), &taken) == 0) {
    errno = EEXIST;
    return -1;
  }
  if (errno != ENOENT) return -1;
  return Retried([&] { return ::rename(from.c_str(), to.c_str()); });
}

void SyncFolderOf(const std::string& path) {
  // The rename is on the disk once the folder's record is; a folder that cannot be synced
  // still holds the renamed file, so this is not the call's failure.
  standin::EnterOperation("MoveFileExW::FolderSync", path);
  const size_t slash = path.find_last_of('/');
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Retried([&] { return ::fsync(fd); });
  ::close(fd);
}

// 100-ns intervals since 1601-01-01.
FILETIME FileTimeOf(const struct timespec& time) {
  constexpr uint64_t kFrom1601To1970 = 116444736000000000ull;
  const uint64_t ticks = kFrom1601To1970 + uint64_t(time.tv_sec) * 10'000'000ull + uint64_t(time.tv_nsec) / 100u;
  return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if (const HRESULT gate = standin::EnterOperationWith(
          "MoveFileExW",
          [&] { return Named(existingName) + "," + Named(newName) + ",flags=" + std::to_string(flags); });
      FAILED(gate))
    return Failed(FromGate(gate));
  if (!existingName || !newName || (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0)
    return Failed(ERROR_INVALID_PARAMETER);
  const std::string from = standin::ToLinuxPath(existingName);
  const std::string to = standin::ToLinuxPath(newName);
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return Failed(ErrorOf(errno, from));
  if (HeldByWriter(from)) return Failed(ERROR_SHARING_VIOLATION);
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    struct stat target {};
    if (::lstat(to.c_str(), &target) == 0) {
      // A target held open without FILE_SHARE_DELETE is refused as Windows refuses it.
      if (S_ISDIR(target.st_mode) || ReadOnly(target) || HeldByWriter(to)) return Failed(ERROR_ACCESS_DENIED);
    }
    if (Retried([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return Failed(ErrorOf(errno, to));
  } else if (RenameNoReplace(from, to) != 0) {
    return Failed(ErrorOf(errno, to));
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (const HRESULT gate = standin::EnterOperationWith("DeleteFileW", [&] { return Named(fileName); }); FAILED(gate))
    return Failed(FromGate(gate));
  if (!fileName) return Failed(ERROR_INVALID_PARAMETER);
  const std::string path = standin::ToLinuxPath(fileName);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Failed(ErrorOf(errno, path));
  if (S_ISDIR(status.st_mode) || ReadOnly(status)) return Failed(ERROR_ACCESS_DENIED);
  if (HeldByWriter(path)) return Failed(ERROR_SHARING_VIOLATION);
  if (Retried([&] { return ::unlink(path.c_str()); }) != 0) return Failed(ErrorOf(errno, path));
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (const HRESULT gate = standin::EnterOperationWith("GetFileAttributesExW", [&] { return Named(fileName); });
      FAILED(gate))
    return Failed(FromGate(gate));
  if (!fileName || level != GetFileExInfoStandard || !information) return Failed(ERROR_INVALID_PARAMETER);
  const std::string path = standin::ToLinuxPath(fileName);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Failed(ErrorOf(errno, path));
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (S_ISDIR(status.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISLNK(status.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (ReadOnly(status)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  if (data.dwFileAttributes == 0) data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  data.ftCreationTime = FileTimeOf(status.st_ctim);
  data.ftLastAccessTime = FileTimeOf(status.st_atim);
  data.ftLastWriteTime = FileTimeOf(status.st_mtim);
  const auto size = static_cast<uint64_t>(status.st_size);
  data.nFileSizeHigh = DWORD(size >> 32);
  data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information) = data;
  return TRUE;
}
