/*
 * Follows the temporary files of one export target through their numbered slots, 0 up to
 * kMostSetAside, by asking the file system for locks and stat data. LockHolder tests one slot, and
 * the functions that look for a writer run it over the slots in order. Two pairs straddle an
 * export: LookForFileInTheWay and LookAtSlots take their picture before it, DescribeFileSetAside
 * and SlotLeftSince compare that picture with the disk afterwards. Nothing is kept here between
 * calls, so the caller holds the earlier picture.
 */
#include "host/report/output_target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/report/lock_owner.h"

#include "encoder/temporary_name.h"
#include "host/report/export_report.h"

namespace {

std::string SlotPath(const std::string& target, int slot) {
  return temporary_name::SlotNameOf(std::string_view(target), slot);
}

// No name is compared, so a file that was only renamed to another slot still counts as unchanged,
// while one that has grown since does not.
bool Unchanged(const struct stat& was, const struct stat& now) {
  return was.st_dev == now.st_dev && was.st_ino == now.st_ino && was.st_size == now.st_size &&
         was.st_mtim.tv_sec == now.st_mtim.tv_sec && was.st_mtim.tv_nsec == now.st_mtim.tv_nsec;
}

// The process whose writer holds its lock on the file now (0 when it cannot be told), or
// nothing while no one holds it. Testing the lock takes it for an instant when nobody
// holds it, as the writer itself would.
std::optional<pid_t> LockHolder(const std::string& path) {
  // O_NONBLOCK keeps the open from waiting on a FIFO of this name, and O_NOFOLLOW makes it fail on
  // a symbolic link.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<pid_t> holder;
  struct stat file {};
  // Only EWOULDBLOCK means that the lock is held elsewhere. An owner of 0 is still a value, so
  // callers must tell it from nothing.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && fstat(fd, &file) == 0) holder = FlockOwner(file);
  // Closing also gives the lock back if the test took it.
  close(fd);
  return holder;
}

}  // namespace

std::string PartialPathFor(const std::string& target) {
  return temporary_name::TemporaryNameOf(std::string_view(target));
}

std::optional<OtherExport> ExportWritingTo(const std::string& target) {
  for (int n = 0; n <= temporary_name::kMostSetAside; ++n)
    if (const std::optional<pid_t> pid = LockHolder(SlotPath(target, n)))
      return OtherExport{*pid, *pid > 0 ? CommandOf(*pid) : std::string()};
  return std::nullopt;
}

std::optional<std::string> SlotThisProcessWrites(const std::string& target) {
  for (int n = 0; n <= temporary_name::kMostSetAside; ++n) {
    const std::string path = SlotPath(target, n);
    // A flock belongs to the open file, not the process, so this process's own writer blocks the
    // test too. Neither nothing nor an owner of 0 equals getpid().
    if (LockHolder(path) == getpid()) return path;
  }
  return std::nullopt;
}

std::string DescribeOtherExport(const OtherExport& other, const std::string& target) {
  std::string who = "another export";
  if (other.pid > 0)
    who += " (" + (other.command.empty() ? std::string() : other.command + ", ") + "process " +
           std::to_string(other.pid) + ")";
  return who + " is writing " + target;
}

void KeepEarlierMode(const std::string& target, const struct stat& earlier) {
  struct stat now {};
  if (!S_ISREG(earlier.st_mode) || lstat(target.c_str(), &now) != 0 || !S_ISREG(now.st_mode)) return;
  // The same inode means the earlier file was not replaced and has its own mode already.
  if (now.st_ino == earlier.st_ino && now.st_dev == earlier.st_dev) return;
  chmod(target.c_str(), earlier.st_mode & 0777);
}

std::optional<FileInTheWay> LookForFileInTheWay(const std::string& target) {
  const std::string path = PartialPathFor(target);
  struct stat atPath {};
  if (lstat(path.c_str(), &atPath) != 0 || !S_ISREG(atPath.st_mode) || atPath.st_size == 0) return std::nullopt;
  FileInTheWay file{path, {}, "it does not play", {}};
  for (int n = 1; n <= temporary_name::kMostSetAside; ++n) {
    const std::string slot = temporary_name::SlotNameOf(std::string_view(target), n);
    struct stat taken {};
    // Only ENOENT makes a slot free; after another error it is neither listed nor chosen. With
    // slot 1 taken and slot 2 free, aside becomes slot 2, and it stays empty when none is free.
    if (lstat(slot.c_str(), &taken) == 0)
      file.earlier.push_back(slot);
    else if (errno == ENOENT && file.aside.empty())
      file.aside = slot;
  }
  ExportReport report;
  std::string ignored;
  if (ReadExportReport(path, &report, &ignored) && report.durationSeconds > 0.0) {
    char seconds[48];
    std::snprintf(seconds, sizeof seconds, "it plays, %.1f s", report.durationSeconds);
    file.what = seconds;
  }
  return file;
}

std::optional<std::string> DescribeFileSetAside(const FileInTheWay& file) {
  std::string removed;
  for (const std::string& earlier : file.earlier) {
    struct stat info {};
    if (lstat(earlier.c_str(), &info) != 0 && errno == ENOENT) removed += (removed.empty() ? "" : ", ") + earlier;
  }
  struct stat info {};
  const bool kept = !file.aside.empty() && lstat(file.aside.c_str(), &info) == 0;
  if (!kept && removed.empty()) return std::nullopt;
  std::string line = file.path + " was in the way (" + file.what + "); ";
  line += kept ? "it is kept as " + file.aside : "it was removed, as an unfinished file that did not play";
  if (!removed.empty()) line += "; removed, as older unfinished files that did not play: " + removed;
  return line;
}

SlotsBefore LookAtSlots(const std::string& target) {
  SlotsBefore before;
  for (int n = 0; n <= temporary_name::kMostSetAside; ++n) {
    struct stat file {};
    if (lstat(SlotPath(target, n).c_str(), &file) == 0) before.files.push_back(file);
  }
  return before;
}

std::optional<std::string> SlotLeftSince(const std::string& target, const SlotsBefore& before) {
  for (int n = 0; n <= temporary_name::kMostSetAside; ++n) {
    const std::string path = SlotPath(target, n);
    struct stat now {};
    // A held slot is passed over even when its owner's pid is unknown.
    if (lstat(path.c_str(), &now) != 0 || !S_ISREG(now.st_mode) || LockHolder(path)) continue;
    bool seen = false;
    for (const struct stat& was : before.files) seen = seen || Unchanged(was, now);
    if (!seen) return path;
  }
  return std::nullopt;
}
