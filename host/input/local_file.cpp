/*
 * Tells whether a path names a regular file that can be read, or gives a short reason why not. One
 * entry point checks by name; the other opens first and checks the descriptor it got. Both share
 * two helpers that turn a file mode or an errno into text, where an empty string means no problem.
 */
#include "host/input/local_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

std::string KindProblem(mode_t mode) {
  if (S_ISDIR(mode)) return "is a folder, not a file";
  if (S_ISFIFO(mode)) return "is a named pipe (FIFO), not a file";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a file";
  if (S_ISSOCK(mode)) return "is a socket, not a file";
  if (!S_ISREG(mode)) return "is not a regular file";
  return {};
}

std::string ErrnoProblem(int error) {
  switch (error) {
    case ENOENT:
      return "no such file";
    case EACCES:
    case EPERM:
      return "cannot be read (permission denied)";
    case ENOTDIR:
      return "no such file (a folder on its path is a file)";
    case ENAMETOOLONG:
      return "the name is too long";
    case ELOOP:
      return "cannot be opened (too many symbolic links)";
    default:
      return std::string("cannot be opened (") + std::strerror(error) + ")";
  }
}

}  // namespace

std::string LocalFileProblem(const std::string& path) {
  struct stat info {};
  // stat follows symbolic links: a link to a regular file passes, and a dangling one reads as "no
  // such file".
  if (stat(path.c_str(), &info) != 0) return ErrnoProblem(errno);
  if (std::string kind = KindProblem(info.st_mode); !kind.empty()) return kind;
  if (access(path.c_str(), R_OK) != 0) return ErrnoProblem(errno);
  return {};
}

int OpenLocalFile(const std::string& path, std::string* problem) {
  // O_NONBLOCK: a FIFO put in the file's place after the check must not hang the open.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) {
    *problem = ErrnoProblem(errno);
    return -1;
  }
  struct stat info {};
  // fstat asks about the file now open, whatever the path may name since.
  std::string kind = fstat(fd, &info) != 0 ? ErrnoProblem(errno) : KindProblem(info.st_mode);
  if (!kind.empty()) {
    *problem = kind;
    close(fd);
    return -1;
  }
  // Only O_NONBLOCK is taken off; the other status flags are read back and kept.
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}
