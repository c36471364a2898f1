#include "platform/linux/media/partial_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <new>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/common/trace_line.h"
#include "platform/linux/media/file_errors.h"

namespace standin {
namespace {

// The target without its ".mp4" (in any case), or the whole target.
std::string StemOf(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  const size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
  if (target.size() - nameStart < 4) return target;
  std::string extension = target.substr(target.size() - 4);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return extension == ".mp4" ? target.substr(0, target.size() - 4) : target;
}

std::string FolderOf(const std::string& target) {
  const size_t slash = target.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : target.substr(0, slash);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

constexpr const char* kCreate = "MFCreateSinkWriterFromURL";
constexpr const char* kBegin = "IMFSinkWriter::BeginWriting";
// Earlier partial files kept beside one target before a new export refuses to start.
constexpr int kMostSetAside = 99;

HRESULT Refuse(HRESULT result, const std::string& what, const char* operation = kCreate) {
  TraceLine(operation, what + ": " + ReasonOf(result));
  return result;
}

// A target the writer could put its file in place of: not a folder, and one this
// process may write (a read-only file stays, as the platform keeps one).
HRESULT CheckTarget(const std::string& target) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    if (errno == ENOENT || errno == ENOTDIR) return S_OK;  // a missing folder shows at the partial file
    const HRESULT error = FromErrno(errno);
    return Refuse(error, "cannot write " + target);
  }
  if (S_ISDIR(status.st_mode)) {
    TraceLine(kCreate, "cannot write " + target + ": it is a folder");
    return E_ACCESSDENIED;
  }
  if (::access(target.c_str(), W_OK) != 0) {
    const HRESULT error = FromErrno(errno);
    return Refuse(error, "cannot replace " + target);
  }
  return S_OK;
}

// Opens the partial file, making it when it is missing; `made` tells which.
int OpenOrMake(const std::string& path, bool* made) {
  for (;;) {
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    *made = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0 || errno != ENOENT) return fd;  // ENOENT: removed in between, make it
  }
}

HRESULT PassGate(const char* operation) {
  try {
    return EnterOperation(operation);
  } catch (...) {
    return kWriteFault;
  }
}

void SyncFolder(const std::string& folder) {
  // The rename is in the folder's record: after this it survives a power loss. A folder
  // that cannot be synced still holds the finished file, so this is not a failure.
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

std::string PartialPathOf(const std::string& target) { return StemOf(target) + ".partial.mp4"; }

PartialFile::PartialFile(std::string target, int fd, bool madeHere)
    : target_(std::move(target)),
      path_(PartialPathOf(target_)),
      // Shorter than the partial file's name, so a name that fits for one fits for both.
      finishingPath_(StemOf(target_) + ".finish.mp4"),
      folder_(FolderOf(target_)),
      fd_(fd),
      madeHere_(madeHere) {}

HRESULT PartialFile::Open(const std::string& target, std::unique_ptr<PartialFile>* file) {
  if (const HRESULT checked = CheckTarget(target); FAILED(checked)) return checked;
  const std::string path = PartialPathOf(target);
  // A holder of the lock removes its file when it ends; a file opened just before that
  // is locked in vain, and the name is opened again.
  for (;;) {
    bool made = false;
    const int fd = OpenOrMake(path, &made);
    if (fd < 0) {
      const HRESULT error = FromErrno(errno);
      return Refuse(error, "cannot create " + path);
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int error = errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        TraceLine(kCreate, "another export is writing " + target + " (its partial file " + path + " is locked)");
        return kSharingViolation;
      }
      return Refuse(FromErrno(error), "cannot lock " + path);
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) == 0 && ::stat(path.c_str(), &named) == 0 && SameFile(opened, named)) {
      file->reset(new (std::nothrow) PartialFile(target, fd, made));
      if (*file) return S_OK;
      if (made) ::unlink(path.c_str());
      ::close(fd);
      return E_OUTOFMEMORY;
    }
    ::close(fd);
  }
}

PartialFile::~PartialFile() {
  const bool remove = !kept_ && !published_ && (begun_ || madeHere_);
  if (remove && StillNamed()) ::unlink(path_.c_str());
  ::close(fd_);
}

bool PartialFile::StillNamed() const {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd_, &opened) == 0 && ::stat(path_.c_str(), &named) == 0 && SameFile(opened, named);
}

bool PartialFile::FolderGone() const {
  struct stat status {};
  return ::stat(folder_.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

HRESULT PartialFile::Begin() {
  if (const HRESULT aside = SetAsideEarlierWork(); FAILED(aside)) return aside;
  while (::ftruncate(fd_, 0) != 0) {
    if (errno == EINTR) continue;
    const HRESULT error = FromErrno(errno);
    return Refuse(error, "cannot write " + path_, kBegin);
  }
  begun_ = true;
  return S_OK;
}

HRESULT PartialFile::SetAsideEarlierWork() {
  struct stat status {};
  if (madeHere_ || ::fstat(fd_, &status) != 0 || status.st_size == 0) return S_OK;
  // The lock held here says no export is writing it: it is what a stopped or killed
  // export left, and it plays. It moves to the first free name, never over another file.
  std::string aside;
  for (int n = 1;; ++n) {
    if (n > kMostSetAside) {
      TraceLine(kBegin, "cannot keep " + path_ + " aside: " + std::to_string(kMostSetAside) +
                            " earlier partial files are there already");
      return E_ACCESSDENIED;
    }
    aside = StemOf(target_) + ".partial-" + std::to_string(n) + ".mp4";
    if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) break;
    if (errno != EEXIST) return Refuse(FromErrno(errno), "cannot keep " + path_ + " aside as " + aside, kBegin);
  }
  // This export's own partial file, locked before the earlier one's lock goes.
  const int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return Refuse(FromErrno(errno), "cannot create " + path_, kBegin);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    TraceLine(kBegin, "another export is writing " + target_ + " (its partial file " + path_ + " is locked)");
    return kSharingViolation;
  }
  // Under the same descriptor number, which the muxer already holds; the earlier file's
  // description, and with it its lock, goes.
  const bool moved = ::dup3(fd, fd_, O_CLOEXEC) == fd_;
  const int error = errno;
  ::close(fd);
  if (!moved) return Refuse(FromErrno(error), "cannot write " + path_, kBegin);
  TraceLine(kBegin, "an earlier export's unfinished " + path_ + " is kept as " + aside);
  return S_OK;
}

void PartialFile::Keep(int64_t bytes) {
  // Cutting a file shorter needs no space, so this holds on a full disk too; what stays
  // is whole fragments only.
  while (::ftruncate(fd_, static_cast<off_t>(bytes)) != 0 && errno == EINTR) {
  }
  kept_ = true;
}

HRESULT PartialFile::Publish(const std::function<HRESULT(int fd)>& write) {
  // Unnamed until it is whole (O_TMPFILE): a process killed while it is written leaves
  // nothing of it. File systems without unnamed files get it under its name. Read and
  // write: the fast-start pass reads back what it wrote.
  int out = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
  bool named = false;
  if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    out = ::open(finishingPath_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    named = out >= 0;
  }
  if (out < 0) return FromErrno(errno);
  HRESULT result = write(out);
  if (SUCCEEDED(result) && !named) {
    char self[64];
    std::snprintf(self, sizeof self, "/proc/self/fd/%d", out);
    int linked = ::linkat(AT_FDCWD, self, AT_FDCWD, finishingPath_.c_str(), AT_SYMLINK_FOLLOW);
    if (linked != 0 && errno == EEXIST && ::unlink(finishingPath_.c_str()) == 0)
      linked = ::linkat(AT_FDCWD, self, AT_FDCWD, finishingPath_.c_str(), AT_SYMLINK_FOLLOW);
    if (linked == 0)
      named = true;
    else
      result = FromErrno(errno);
  }
  if (SUCCEEDED(result)) result = PassGate("SinkWriter::FileReplace");
  if (SUCCEEDED(result) && ::rename(finishingPath_.c_str(), target_.c_str()) != 0) result = FromErrno(errno);
  ::close(out);
  if (FAILED(result)) {
    if (named) ::unlink(finishingPath_.c_str());
    return result;
  }
  if (StillNamed()) ::unlink(path_.c_str());
  published_ = true;
  SyncFolder(folder_);
  return S_OK;
}

}  // namespace standin
