#include "host/report/folder_problem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>

FolderProblem ProblemOf(const std::string& folder, int64_t bytesNeeded) {
  struct stat info {};
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return FolderProblem::kMissing;
  // The effective ids decide, as they do for the open() that would make the file.
  if (faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) != 0)
    return errno == EROFS ? FolderProblem::kReadOnlyFileSystem : FolderProblem::kPermissionDenied;
  struct statvfs room {};
  if (statvfs(folder.c_str(), &room) != 0) return FolderProblem::kNone;
  // File systems of no fixed size (proc, sysfs) report no blocks at all: not full.
  if (room.f_blocks > 0 && static_cast<int64_t>(room.f_bavail) * static_cast<int64_t>(room.f_frsize) < bytesNeeded)
    return FolderProblem::kFull;
  // File systems without a fixed number of files report none at all.
  if (room.f_files > 0 && room.f_favail == 0) return FolderProblem::kNoFreeFiles;
  return FolderProblem::kNone;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}
