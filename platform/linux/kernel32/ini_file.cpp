#include "platform/linux/kernel32/ini_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

namespace standin {
namespace {

std::atomic<unsigned> temporaryCounter{0};

constexpr size_t kPieceBytes = 65536;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool WriteAll(int fd, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

IniFileRead ReadIniFileInPieces(const std::string& path, const std::function<bool(std::string_view piece)>& take) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT || errno == ENOTDIR ? IniFileRead::kMissing : IniFileRead::kFailed;
  std::vector<char> piece(kPieceBytes);
  for (;;) {
    const ssize_t n = read(fd, piece.data(), piece.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      close(fd);
      return IniFileRead::kFailed;
    }
    if (n == 0 || !take(std::string_view(piece.data(), static_cast<size_t>(n)))) break;
  }
  close(fd);
  return IniFileRead::kRead;
}

IniFileRead ReadIniFile(const std::string& path, std::string& bytes) {
  bytes.clear();
  const IniFileRead read = ReadIniFileInPieces(path, [&](std::string_view piece) {
    bytes.append(piece);
    return true;
  });
  if (read != IniFileRead::kRead) bytes.clear();
  return read;
}

bool ReplaceIniFile(const std::string& path, const std::string& bytes) {
  const std::string folder = FolderOf(path);
  struct stat existing {};
  const bool exists = stat(path.c_str(), &existing) == 0;
  std::string temporary;
  int fd = -1;
  // Exclusive creation, so a name another writer holds is never shared; the umask
  // applies to a new file as it would to any file the user's programs create.
  for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
    temporary = folder + "/." + NameOf(path) + ".tmp-" + std::to_string(getpid()) + "-" +
                std::to_string(temporaryCounter.fetch_add(1));
    fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST) return false;
  }
  if (fd < 0) return false;
  // The data reaches the disk before the rename does, so after a crash the name holds
  // the old file or the new one, never a short one. The folder is not synced: losing the
  // rename itself leaves the old file, which is whole.
  const bool written = (!exists || fchmod(fd, existing.st_mode & 07777) == 0) && WriteAll(fd, bytes) && fsync(fd) == 0;
  const bool closed = close(fd) == 0;
  if (!written || !closed || rename(temporary.c_str(), path.c_str()) != 0) {
    unlink(temporary.c_str());
    return false;
  }
  return true;
}

}  // namespace standin
