/*
 * Derives the partial file's name from an export target and tests the lock on that file, so that a
 * caller can learn who is writing there and say it in a sentence.
 */
#include "host/output_target.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/lock_owner.h"

#include "encoder/temporary_name.h"

namespace {

}  // namespace

std::string PartialPathFor(const std::string& target) {
  return temporary_name::TemporaryNameOf(std::string_view(target));
}

std::optional<OtherExport> ExportWritingTo(const std::string& target) {
  const std::string partial = PartialPathFor(target);
  // O_NONBLOCK keeps a FIFO of this name from blocking the open, and O_NOFOLLOW refuses a symbolic
  // link. A failed open counts as no other export.
  const int fd = open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<OtherExport> other;
  struct stat file {};
  // Only a lock held elsewhere gives a result; one gained here ends with the close below.
  if (flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK && fstat(fd, &file) == 0) {
    const pid_t pid = FlockOwner(file);
    other = OtherExport{pid, pid > 0 ? CommandOf(pid) : std::string()};
  }
  close(fd);
  return other;
}

std::string DescribeOtherExport(const OtherExport& other, const std::string& target) {
  std::string who = "another export";
  if (other.pid > 0)
    who += " (" + (other.command.empty() ? std::string() : other.command + ", ") + "process " +
           std::to_string(other.pid) + ")";
  return who + " is writing " + target;
}
