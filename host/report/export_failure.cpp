#include "host/report/export_failure.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <optional>

#include "host/report/export_report.h"
#include "host/report/folder_problem.h"
#include "host/report/output_target.h"
#include "host/run/memory_limit.h"
#include "standin/writer_report.h"

namespace {

bool Heard(const FailedExport& failed, const char* reason) {
  return std::find(failed.writerReasons.begin(), failed.writerReasons.end(), reason) != failed.writerReasons.end();
}

std::string NameOf(const std::string& path) { return path.substr(path.rfind('/') + 1); }

std::string FindCause(const FailedExport& failed, bool finishedFileLeft) {
  // The plug-in makes a target that was not there without replacing anything.
  struct stat now {};
  if (!failed.before.existed && finishedFileLeft && lstat(failed.target.c_str(), &now) == 0)
    return "a file appeared at " + failed.target + " while the export ran, and it is not replaced";
  if (auto other = ExportWritingTo(failed.target)) return DescribeOtherExport(*other, failed.target);
  const std::string folder = FolderOf(failed.target);
  // The room left now says nothing: the plug-in removed what the writer had written. A full
  // disk is what the writer met, as it reported it.
  switch (ProblemOf(folder, 0)) {
    case FolderProblem::kMissing:
      // The writer goes on in a folder that was moved, and keeps its file there.
      return "the output folder " + folder + " was removed or renamed while the export ran (renamed, it holds what " +
             "was written as " + NameOf(failed.temporary) + ")";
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
  if (Heard(failed, standin::kDiskFullReason)) return "the disk is full (" + folder + ")";
  if (Heard(failed, standin::kNameRefusedReason))
    return "the file system of " + folder + " does not take a character of the name " + NameOf(failed.target);
  // The plug-in keeps a read-only file at the target, as the platform does: one its owner
  // may not write, whoever runs the export (root too).
  if (failed.before.existed && lstat(failed.target.c_str(), &now) == 0 && S_ISREG(now.st_mode) &&
      (now.st_mode & S_IWUSR) == 0)
    return "permission denied: " + failed.target + " is read-only";
  const std::string partialName = NameOf(PartialPathFor(failed.target));
  const long longestName = pathconf(folder.c_str(), _PC_NAME_MAX);
  if (longestName > 0 && partialName.size() > static_cast<size_t>(longestName))
    return "the name is too long: the file written first, " + partialName + ", has " +
           std::to_string(partialName.size()) + " bytes, and the file system takes at most " +
           std::to_string(longestName);
  if (auto memory = MemoryLimitReached()) return *memory;
  if (Heard(failed, standin::kFileTooLargeReason)) {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
      return "the file reached the size limit of " + std::to_string(limit.rlim_cur) + " bytes (ulimit -f)";
    return "the file grew past the largest file the file system of " + folder + " takes";
  }
  if (failed.writingBegan) return "writing " + failed.target + " failed";
  // The writer's own trace line, if it had a reason, is above with the plug-in's message;
  // names not ending in .mp4 were refused with the options.
  return "the plug-in could not start the export (its message, if any, is above)";
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec;
}

// How long the file plays, when it does.
std::optional<double> PlayingSeconds(const std::string& path) {
  ExportReport report;
  std::string ignored;
  if (!ReadExportReport(path, &report, &ignored) || !(report.durationSeconds > 0.0)) return std::nullopt;
  return report.durationSeconds;
}

// After a failed export the plug-in has removed its temporary file, unless that held the
// finished export and the target could not be replaced with it.
std::string DescribeKept(const std::string& temporary, std::optional<double> seconds) {
  if (!seconds) return temporary + " is left, but it does not play";
  char text[32];
  std::snprintf(text, sizeof text, "%.1f s", *seconds);
  return "the finished export (" + std::string(text) + ") is in " + temporary;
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
  if (!failed.before.existed) return "the file that appeared at " + failed.target + " is kept as it is";
  return "the file now at " + failed.target + " is not whole";
}

}  // namespace

TargetBefore LookAtTarget(const std::string& target) {
  TargetBefore before;
  before.existed = lstat(target.c_str(), &before.info) == 0;
  return before;
}

std::string ExplainFailedExport(const FailedExport& failed) {
  const std::optional<std::string> left = SlotLeftSince(failed.target, failed.slots);
  const std::optional<double> seconds = left ? PlayingSeconds(*left) : std::nullopt;
  std::string line = failed.cause.empty() ? FindCause(failed, seconds.has_value()) : failed.cause;
  if (left) line += "; " + DescribeKept(*left, seconds);
  return line + "; " + DescribeTarget(failed);
}
