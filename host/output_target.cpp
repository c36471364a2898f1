#include "host/output_target.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/lock_owner.h"

namespace {

constexpr char kPartialEnding[] = ".partial.mp4";

}  // namespace

std::string PartialPathFor(const std::string& target) {
  const size_t slash = target.rfind('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  const bool mp4 = target.size() - nameStart >= 4 && strcasecmp(target.c_str() + target.size() - 4, ".mp4") == 0;
  return (mp4 ? target.substr(0, target.size() - 4) : target) + kPartialEnding;
}

std::optional<OtherExport> ExportWritingTo(const std::string& target) {
  const std::string partial = PartialPathFor(target);
  const int fd = open(partial.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  std::optional<OtherExport> other;
  struct stat file {};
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
