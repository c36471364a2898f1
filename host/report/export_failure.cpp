#include "host/report/export_failure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "host/report/export_report.h"
#include "host/report/folder_problem.h"
#include "host/report/output_target.h"
#include "host/run/memory_limit.h"

namespace {

// Below this much room a failed export is taken for a full disk: the plug-in removes its
// temporary file, which frees what the failed write had filled.
constexpr int64_t kFullBelowBytes = 1 << 20;

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FindCause(const FailedExport& failed) {
  if (auto other = ExportWritingTo(failed.target)) return DescribeOtherExport(*other, failed.target);
  const std::string folder = FolderOf(failed.target);
  switch (ProblemOf(folder, kFullBelowBytes)) {
    case FolderProblem::kMissing:
      // The writer goes on in a folder that was moved, and keeps its file there.
      return "the output folder " + folder + " was removed or renamed while the export ran (renamed, it holds what " +
             "was written as " + NameOf(PartialPathFor(failed.target)) + ")";
    case FolderProblem::kPermissionDenied:
      return "permission denied: the folder " + folder + " cannot be written";
    case FolderProblem::kReadOnlyFileSystem:
      return "the folder " + folder + " is on a read-only file system";
    case FolderProblem::kFull:
      return "the disk is full (" + folder + ")";
    case FolderProblem::kNoFreeFiles:
      return "no new file can be made in " + folder + ": the file system has no free inodes, though it has room";
    case FolderProblem::kNone:
      break;
  }
  // The writer keeps a read-only file at the target, as the platform does.
  if (failed.before.existed && faccessat(AT_FDCWD, failed.target.c_str(), W_OK, AT_EACCESS) != 0 && errno == EACCES)
    return "permission denied: " + failed.target + " is read-only";
  const std::string partialName = NameOf(PartialPathFor(failed.target));
  const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longestName > 0 && partialName.size() > static_cast<size_t>(longestName))
    return "the name is too long: the file written first, " + partialName + ", has " +
           std::to_string(partialName.size()) + " bytes, and the file system takes at most " +
           std::to_string(longestName);
  if (auto memory = MemoryLimitReached()) return *memory;
  struct rlimit limit {};
  if (failed.writingBegan && getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    return "the file reached the size limit of " + std::to_string(limit.rlim_cur) + " bytes (ulimit -f)";
  if (failed.writingBegan) return "writing " + failed.target + " failed";
  // The writer's own trace line, if it had a reason, is above with the plug-in's message;
  // names not ending in .mp4 were refused with the options.
  return "the plug-in could not start the export (its message, if any, is above)";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// After a failed export the plug-in has removed its temporary file, unless that held the
// finished export and the target could not be replaced with it.
std::string DescribeKept(const std::string& temporary) {
  ExportReport report;
  std::string ignored;
  if (!ReadExportReport(temporary, &report, &ignored) || !(report.durationSeconds > 0.0))
    return temporary + " is left, but it does not play";
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.1f s", report.durationSeconds);
  return "the finished export (" + std::string(seconds) + ") is in " + temporary;
}

std::string DescribeTarget(const FailedExport& failed) {
  struct stat now {};
  const bool exists = lstat(failed.target.c_str(), &now) == 0;
  if (failed.finished)
    return exists ? failed.target + " is there but does not read back" : "nothing is at " + failed.target;
  if (failed.before.existed && exists && SameFile(failed.before.info, now))
    return "the earlier " + failed.target + " is untouched";
  if (failed.before.existed && !exists) return "the earlier " + failed.target + " is gone with its folder";
  if (!exists) return "nothing was written to " + failed.target;
  return "the file now at " + failed.target + " is not whole";
}

}  // namespace

TargetBefore LookAtTarget(const std::string& target) {
  TargetBefore before;
  before.existed = lstat(target.c_str(), &before.info) == 0;
  return before;
}

std::string ExplainFailedExport(const FailedExport& failed) {
  std::string line = failed.cause.empty() ? FindCause(failed) : failed.cause;
  const std::string partial = PartialPathFor(failed.target);
  struct stat info {};
  if (lstat(partial.c_str(), &info) == 0 && !ExportWritingTo(failed.target)) line += "; " + DescribeKept(partial);
  return line + "; " + DescribeTarget(failed);
}
