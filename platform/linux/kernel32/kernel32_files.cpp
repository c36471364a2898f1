// The file operations of the stand-in kernel32: Win32's contracts for opening, moving and
// removing the user's files, on Linux calls that keep them. A file is "read-only" when
// its owner may not write it; whether an open refuses a rename or a removal is its share
// mode (platform/linux/common/share_mode.h), the sink writer's as much as CreateFileW's.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>
#include <string>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/common/platform_personality.h"
#include "platform/linux/common/share_mode.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"

namespace {

// Kept per thread, so a failure in one thread never shows in another. Successful calls leave the
// old value standing, except GetFileType, which clears it; the value therefore means something
// only right after a call has reported failure.
thread_local DWORD lastError = ERROR_SUCCESS;

// Lets a BOOL function record its error and fail in one return. Functions with another failure
// value, such as CreateFileW and GetFileType, call it for the record and drop the FALSE.
BOOL Failed(DWORD error) {
  lastError = error;
  return FALSE;
}

// Path operations come here through ErrorOf, which settles ENOENT itself; handle operations have
// no path and call this directly. An errno not listed becomes ERROR_GEN_FAILURE.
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
  // An HRESULT that wraps a Win32 code has 0x8007 in its upper half and the code in its lower:
  // 0x80070005 gives 5, while 0x80004005 wraps none and gives ERROR_GEN_FAILURE.
  const auto bits = static_cast<DWORD>(result);
  return (bits & 0xFFFF0000u) == 0x80070000u ? bits & 0xFFFFu : ERROR_GEN_FAILURE;
}

// The gate is entered before the parameters are checked, so a null name has to be describable too.
std::string Named(LPCWSTR name) { return name ? standin::ToUtf8(name) : std::string("null"); }

// A name in a missing folder is a missing path, a missing name in a folder that is there
// a missing file, as Windows tells the two apart.
DWORD Missing(const std::string& path) {
  // For "/a/b/c.txt" the folder asked about is "/a/b". A bare name lies in the current folder and
  // "/c.txt" in the root, so neither needs the question.
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos || slash == 0) return ERROR_FILE_NOT_FOUND;
  struct stat folder {};
  return ::stat(path.substr(0, slash).c_str(), &folder) == 0 && S_ISDIR(folder.st_mode) ? ERROR_FILE_NOT_FOUND
                                                                                        : ERROR_PATH_NOT_FOUND;
}

// The errno value comes in by copy because the stat inside Missing may overwrite errno.
DWORD ErrorOf(int error, const std::string& path) { return error == ENOENT ? Missing(path) : FromErrno(error); }

// Renaming or removing a file needs delete access, which every open of it must share.
bool HeldWithoutSharingDelete(const std::string& path) {
  return !standin::OpensAllow(path.c_str(), standin::kShareDelete);
}

// Measures the name as the caller gave it, before ToLinuxPath turns it into a Linux path.
bool TooLong(LPCWSTR name) { return name && standin::RefusedAsTooLong(std::u16string_view(name)); }

constexpr uint32_t kHandleTag = 0x57464831u;  // "WFH1": a handle CreateFileW made

// What a HANDLE from CreateFileW points to. It owns the descriptor from a successful open until
// CloseHandle closes it and frees the object.
struct FileHandle {
  uint32_t tag = kHandleTag;
  int fd;
};

// Null and INVALID_HANDLE_VALUE are ruled out before the tag is read, since neither points to an
// object. Any other value is dereferenced, so it must point to readable memory.
FileHandle* FileOf(HANDLE handle) {
  auto* file = static_cast<FileHandle*>(handle);
  return handle && handle != INVALID_HANDLE_VALUE && file->tag == kHandleTag ? file : nullptr;
}

// Puts the access an open asks for into the same kShare bits SharedOf uses for what it permits
// others, so TakeShareMode gets both in one vocabulary. An access of 0 claims no right.
unsigned RightsOf(DWORD access) {
  return ((access & GENERIC_READ) ? standin::kShareRead : 0u) | ((access & GENERIC_WRITE) ? standin::kShareWrite : 0u) |
         ((access & DELETE) ? standin::kShareDelete : 0u);
}

unsigned SharedOf(DWORD share) {
  return ((share & FILE_SHARE_READ) ? standin::kShareRead : 0u) |
         ((share & FILE_SHARE_WRITE) ? standin::kShareWrite : 0u) |
         ((share & FILE_SHARE_DELETE) ? standin::kShareDelete : 0u);
}

// Looks only at the owner's write bit of a regular file: mode 0444 is read-only, 0644 is not.
// Folders and symbolic links never count as read-only here.
bool ReadOnly(const struct stat& status) { return S_ISREG(status.st_mode) && (status.st_mode & S_IWUSR) == 0; }

// For calls that return 0 on success. open and read return other values when they succeed, so they
// have loops of their own. After a failure, errno is still that of the last attempt.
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
  // These three say that the kernel or the file system lacks the flag. Anything else, EEXIST above
  // all, is the real answer and must not reach the fallbacks.
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return -1;
  // linkat fails with EEXIST when the name is taken, so this way cannot replace a file either.
  // With flags 0 a symbolic link is linked itself, not its target.
  if (Retried([&] { return ::linkat(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), 0); }) == 0)
    return Retried([&] { return ::unlink(from.c_str()); });
  // EPERM is also what linking a folder gives, so moving a folder goes on to the plain rename
  // below.
  if (errno != EPERM && errno != EOPNOTSUPP && errno != EMLINK && errno != ENOSYS) return -1;
  struct stat taken {};
  // lstat, so that even a symbolic link pointing nowhere counts as a taken name.
  if (::lstat(to.c_str(), &taken) == 0) {
    errno = EEXIST;
    return -1;
  }
  // Only ENOENT shows the name to be free; after any other error, rename could replace something
  // unseen.
  if (errno != ENOENT) return -1;
  return Retried([&] { return ::rename(from.c_str(), to.c_str()); });
}

void SyncFolderOf(const std::string& path) {
  // The rename is on the disk once the folder's record is; a folder that cannot be synced
  // still holds the renamed file, so this is not the call's failure.
  standin::EnterOperation("MoveFileExW::FolderSync", path);
  const size_t slash = path.find_last_of('/');
  // "/a/b" gives "/a", "/b" gives "/", and "b" gives the current folder.
  const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Retried([&] { return ::fsync(fd); });
  ::close(fd);
}

// 100-ns intervals since 1601-01-01.
FILETIME FileTimeOf(const struct timespec& time) {
  // The 11,644,473,600 seconds between the two epochs, times 10,000,000 ticks per second.
  constexpr uint64_t kFrom1601To1970 = 116444736000000000ull;
  // Half a second past the start of 1970 adds 5,000,000 ticks. A negative tv_sec wraps in unsigned
  // arithmetic, and the sum still comes out right for times before 1970 but after 1601.
  const uint64_t ticks = kFrom1601To1970 + uint64_t(time.tv_sec) * 10'000'000ull + uint64_t(time.tv_nsec) / 100u;
  return FILETIME{DWORD(ticks & 0xFFFFFFFFu), DWORD(ticks >> 32)};
}

}  // namespace

DWORD GetLastError(void) { return lastError; }
void SetLastError(DWORD error) { lastError = error; }

// The checks run from cheap to costly, and all of them come before the rename, so a refused move
// has changed nothing. Names are examined with lstat: a symbolic link is moved or replaced itself,
// not what it points to.
BOOL MoveFileExW(LPCWSTR existingName, LPCWSTR newName, DWORD flags) {
  if (const HRESULT gate = standin::EnterOperationWith(
          "MoveFileExW",
          [&] { return Named(existingName) + "," + Named(newName) + ",flags=" + std::to_string(flags); });
      FAILED(gate))
    return Failed(FromGate(gate));
  // Flags other than these two are refused rather than ignored, so a caller never gets a move
  // without the behaviour it asked for.
  if (!existingName || !newName || (flags & ~(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) != 0)
    return Failed(ERROR_INVALID_PARAMETER);
  if (TooLong(existingName) || TooLong(newName)) return Failed(ERROR_FILENAME_EXCED_RANGE);
  const std::string from = standin::ToLinuxPath(existingName);
  const std::string to = standin::ToLinuxPath(newName);
  struct stat source {};
  if (::lstat(from.c_str(), &source) != 0) return Failed(ErrorOf(errno, from));
  if (HeldWithoutSharingDelete(from)) return Failed(ERROR_SHARING_VIOLATION);
  if (flags & MOVEFILE_REPLACE_EXISTING) {
    struct stat target {};
    // rename needs write permission on the folder, not on the target, and would replace a
    // read-only file without complaint; so the refusals are made here. A target that is not there
    // skips them.
    if (::lstat(to.c_str(), &target) == 0) {
      // A target held open without FILE_SHARE_DELETE is refused as Windows refuses it.
      if (S_ISDIR(target.st_mode) || ReadOnly(target) || HeldWithoutSharingDelete(to))
        return Failed(ERROR_ACCESS_DENIED);
    }
    // The source was found above, so ENOENT now most likely concerns the target's folder; ErrorOf
    // is given `to` and reports ERROR_PATH_NOT_FOUND when that folder is missing.
    if (Retried([&] { return ::rename(from.c_str(), to.c_str()); }) != 0) return Failed(ErrorOf(errno, to));
  } else if (RenameNoReplace(from, to) != 0) {
    // A taken name arrives here as EEXIST and leaves as ERROR_ALREADY_EXISTS.
    return Failed(ErrorOf(errno, to));
  }
  if (flags & MOVEFILE_WRITE_THROUGH) SyncFolderOf(to);
  return TRUE;
}

BOOL DeleteFileW(LPCWSTR fileName) {
  if (const HRESULT gate = standin::EnterOperationWith("DeleteFileW", [&] { return Named(fileName); }); FAILED(gate))
    return Failed(FromGate(gate));
  if (!fileName) return Failed(ERROR_INVALID_PARAMETER);
  if (TooLong(fileName)) return Failed(ERROR_FILENAME_EXCED_RANGE);
  const std::string path = standin::ToLinuxPath(fileName);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Failed(ErrorOf(errno, path));
  // unlink, like rename, does not look at the file's own write permission, so a read-only file
  // must be refused by hand.
  if (S_ISDIR(status.st_mode) || ReadOnly(status)) return Failed(ERROR_ACCESS_DENIED);
  // Every open shares delete: the name goes now, and the opens keep the file until they close.
  if (HeldWithoutSharingDelete(path)) return Failed(ERROR_SHARING_VIOLATION);
  if (Retried([&] { return ::unlink(path.c_str()); }) != 0) return Failed(ErrorOf(errno, path));
  return TRUE;
}

BOOL GetFileAttributesExW(LPCWSTR fileName, GET_FILEEX_INFO_LEVELS level, LPVOID information) {
  if (const HRESULT gate = standin::EnterOperationWith("GetFileAttributesExW", [&] { return Named(fileName); });
      FAILED(gate))
    return Failed(FromGate(gate));
  if (!fileName || level != GetFileExInfoStandard || !information) return Failed(ERROR_INVALID_PARAMETER);
  if (TooLong(fileName)) return Failed(ERROR_FILENAME_EXCED_RANGE);
  const std::string path = standin::ToLinuxPath(fileName);
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return Failed(ErrorOf(errno, path));
  // Filled locally and copied out whole at the end, so a failed call leaves the caller's structure
  // untouched.
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (S_ISDIR(status.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_DIRECTORY;
  if (S_ISLNK(status.st_mode)) data.dwFileAttributes |= FILE_ATTRIBUTE_REPARSE_POINT;
  if (ReadOnly(status)) data.dwFileAttributes |= FILE_ATTRIBUTE_READONLY;
  // FILE_ATTRIBUTE_NORMAL is valid only alone, so it is set when no other attribute was.
  if (data.dwFileAttributes == 0) data.dwFileAttributes = FILE_ATTRIBUTE_NORMAL;
  data.ftCreationTime = FileTimeOf(status.st_ctim);
  data.ftLastAccessTime = FileTimeOf(status.st_atim);
  data.ftLastWriteTime = FileTimeOf(status.st_mtim);
  const auto size = static_cast<uint64_t>(status.st_size);
  // A file of 5 GiB, 0x140000000 bytes, gives 1 here and 0x40000000 in the low half.
  data.nFileSizeHigh = DWORD(size >> 32);
  data.nFileSizeLow = DWORD(size & 0xFFFFFFFFu);
  *static_cast<WIN32_FILE_ATTRIBUTE_DATA*>(information) = data;
  return TRUE;
}

// Opens existing files only. Failure is INVALID_HANDLE_VALUE, not null, so every failing path
// records its error and returns that value itself.
HANDLE CreateFileW(LPCWSTR fileName, DWORD access, DWORD shareMode, void* security, DWORD disposition, DWORD flags,
                   HANDLE templateFile) {
  if (const HRESULT gate = standin::EnterOperationWith("CreateFileW",
                                                       [&] {
                                                         return Named(fileName) + ",access=" + std::to_string(access) +
                                                                ",share=" + std::to_string(shareMode);
                                                       });
      FAILED(gate)) {
    Failed(FromGate(gate));
    return INVALID_HANDLE_VALUE;
  }
  (void)security;
  (void)flags;
  constexpr DWORD kKnownAccess = GENERIC_READ | GENERIC_WRITE | DELETE;
  if (!fileName || disposition != OPEN_EXISTING || templateFile != nullptr || (access & ~kKnownAccess) != 0 ||
      (shareMode & ~(FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE)) != 0) {
    Failed(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (TooLong(fileName)) {
    Failed(ERROR_FILENAME_EXCED_RANGE);
    return INVALID_HANDLE_VALUE;
  }
  const std::string path = standin::ToLinuxPath(fileName);
  // Without GENERIC_WRITE, even for DELETE alone or an access of 0, the descriptor is read-only.
  const int mode = (access & GENERIC_WRITE) ? O_RDWR : O_RDONLY;
  int fd;
  // O_NONBLOCK keeps the open of a FIFO without a writer from waiting, and O_NOCTTY keeps a
  // terminal from becoming the process's controlling one.
  do fd = ::open(path.c_str(), mode | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    Failed(ErrorOf(errno, path));
    return INVALID_HANDLE_VALUE;
  }
  struct stat status {};
  DWORD error = ERROR_SUCCESS;
  // A read-only open of a folder succeeds on Linux, so folders are turned away after the open.
  if (::fstat(fd, &status) != 0 || S_ISDIR(status.st_mode))
    error = ERROR_ACCESS_DENIED;
  else if (!standin::TakeShareMode(fd, RightsOf(access), SharedOf(shareMode)))
    error = ERROR_SHARING_VIOLATION;
  // With nothrow, exhausted memory gives null instead of an exception crossing the Win32
  // interface. A null handle while `error` is still ERROR_SUCCESS thus means out of memory.
  FileHandle* handle = error == ERROR_SUCCESS ? new (std::nothrow) FileHandle{.fd = fd} : nullptr;
  if (handle == nullptr) {
    ::close(fd);
    Failed(error == ERROR_SUCCESS ? ERROR_NOT_ENOUGH_MEMORY : error);
    return INVALID_HANDLE_VALUE;
  }
  return handle;
}

BOOL ReadFile(HANDLE file, LPVOID buffer, DWORD bytesToRead, DWORD* bytesRead, void* overlapped) {
  FileHandle* handle = FileOf(file);
  if (!handle) return Failed(ERROR_INVALID_HANDLE);
  if (overlapped != nullptr || (buffer == nullptr && bytesToRead > 0)) return Failed(ERROR_INVALID_PARAMETER);
  ssize_t done;
  // One read may deliver fewer bytes than asked. At the end of the file it delivers 0, and the
  // call still succeeds, so callers detect the end by the count.
  do done = ::read(handle->fd, buffer, bytesToRead);
  while (done < 0 && errno == EINTR);
  if (done < 0) return Failed(FromErrno(errno));
  if (bytesRead) *bytesRead = DWORD(done);
  return TRUE;
}

BOOL SetFilePointerEx(HANDLE file, LARGE_INTEGER distance, LARGE_INTEGER* newPosition, DWORD moveMethod) {
  FileHandle* handle = FileOf(file);
  if (!handle) return Failed(ERROR_INVALID_HANDLE);
  const int whence = moveMethod == FILE_BEGIN ? SEEK_SET : moveMethod == FILE_CURRENT ? SEEK_CUR : SEEK_END;
  // The line above maps every unknown method to SEEK_END, so this check has to come before the
  // seek.
  if (moveMethod > FILE_END) return Failed(ERROR_INVALID_PARAMETER);
  const off_t position = ::lseek(handle->fd, off_t(distance.QuadPart), whence);
  // Moving by -20 from position 10 would land before the start; lseek refuses and the position
  // stays at 10.
  if (position < 0) return Failed(ERROR_INVALID_PARAMETER);
  if (newPosition) newPosition->QuadPart = position;
  return TRUE;
}

BOOL GetFileSizeEx(HANDLE file, LARGE_INTEGER* size) {
  FileHandle* handle = FileOf(file);
  if (!handle) return Failed(ERROR_INVALID_HANDLE);
  struct stat status {};
  if (!size) return Failed(ERROR_INVALID_PARAMETER);
  // The size comes from fstat, so the read position does not move.
  if (::fstat(handle->fd, &status) != 0) return Failed(FromErrno(errno));
  size->QuadPart = status.st_size;
  return TRUE;
}

DWORD GetFileType(HANDLE file) {
  FileHandle* handle = FileOf(file);
  struct stat status {};
  if (!handle) {
    Failed(ERROR_INVALID_HANDLE);
    return FILE_TYPE_UNKNOWN;
  }
  if (::fstat(handle->fd, &status) != 0) {
    Failed(FromErrno(errno));
    return FILE_TYPE_UNKNOWN;
  }
  // FILE_TYPE_UNKNOWN is both the failure value and a possible answer; a cleared last error marks
  // it as an answer.
  SetLastError(ERROR_SUCCESS);
  if (S_ISREG(status.st_mode)) return FILE_TYPE_DISK;
  if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode)) return FILE_TYPE_CHAR;
  return S_ISFIFO(status.st_mode) || S_ISSOCK(status.st_mode) ? FILE_TYPE_PIPE : FILE_TYPE_UNKNOWN;
}

// Ends the life of what CreateFileW allocated. The handle's memory is gone afterwards, so a handle
// may be closed once and not used again.
BOOL CloseHandle(HANDLE handle) {
  FileHandle* file = FileOf(handle);
  if (!file) return Failed(ERROR_INVALID_HANDLE);
  ::close(file->fd);
  file->tag = 0;
  delete file;
  return TRUE;
}
