#include "platform/linux/common/share_mode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

namespace standin {
namespace {

// Two bytes for each right: "has it" and "does not share it", far past any file's end.
constexpr off_t kFirstByte = INT64_MAX - 64;
constexpr unsigned kRights[] = {kShareRead, kShareWrite, kShareDelete};

off_t HasByte(int right) { return kFirstByte + 2 * right; }
off_t DeniesByte(int right) { return kFirstByte + 2 * right + 1; }

bool Lock(int fd, off_t byte, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  int result;
  do result = ::fcntl(fd, F_OFD_SETLK, &lock);
  while (result != 0 && errno == EINTR);
  return result == 0;
}

// No other open description holds the byte (a test, which needs no write access).
bool NoOtherHolds(int fd, off_t byte) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = byte;
  lock.l_len = 1;
  return ::fcntl(fd, F_OFD_GETLK, &lock) == 0 && lock.l_type == F_UNLCK;
}

void UnlockAll(int fd) {
  struct flock lock {};
  lock.l_type = F_UNLCK;
  lock.l_whence = SEEK_SET;
  lock.l_start = kFirstByte;
  lock.l_len = 6;
  ::fcntl(fd, F_OFD_SETLK, &lock);
}

// Each open first says what it has and what it denies, then looks at the other side: of
// two opens made at once, at least one sees the other.
bool Take(int fd, int right, bool has, bool denies) {
  if (has && !Lock(fd, HasByte(right), F_RDLCK)) return false;
  if (denies && !Lock(fd, DeniesByte(right), F_RDLCK)) return false;
  if (has && !NoOtherHolds(fd, DeniesByte(right))) return false;
  if (denies && !NoOtherHolds(fd, HasByte(right))) return false;
  return true;
}

}  // namespace

bool TakeShareMode(int fd, unsigned access, unsigned share) {
  for (int right = 0; right < 3; ++right)
    if (!Take(fd, right, (access & kRights[right]) != 0, (share & kRights[right]) == 0)) {
      UnlockAll(fd);
      return false;
    }
  return true;
}

bool OpensAllow(const char* path, unsigned access) {
  const int fd = ::open(path, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return true;
  struct stat status {};
  const bool allowed = ::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode) || TakeShareMode(fd, access, kShareAll);
  ::close(fd);
  return allowed;
}

}  // namespace standin
