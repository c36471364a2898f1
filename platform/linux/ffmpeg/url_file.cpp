#include "platform/linux/ffmpeg/url_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <new>
#include <string_view>

#include "platform/linux/common/operation_gate.h"
#include "platform/linux/common/share_mode.h"
#include "platform/linux/common/stderr_trace.h"
#include "platform/linux/ffmpeg/file_errors.h"
#include "platform/linux/ffmpeg/writer_report.h"

namespace standin {
namespace {

constexpr const char* kCreate = "MFCreateSinkWriterFromURL";
constexpr const char* kBegin = "IMFSinkWriter::BeginWriting";
// Unique names tried for a finishing file before giving up: each clash is another
// writer's finishing file or a user's file, and neither is touched.
constexpr int kFinishingNameTries = 100;

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

// The characters FAT, exFAT and NTFS do not hold in a name, controls included.
bool HasCharacterFatRefuses(const std::string& name) {
  for (const char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || std::string_view("\"*:<>?\\|").find(c) != std::string_view::npos)
      return true;
  return false;
}

bool IsFolder(const std::string& path) {
  struct stat status {};
  return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

HRESULT Refuse(HRESULT result, const std::string& what, const char* operation = kCreate) {
  TraceLine(operation, what + ": " + ReasonOf(result));
  ReportWriterFailure(result);
  return result;
}

// An exception must not cross a writer thread or Finalize's caller: a throwing gate is a failed call.
HRESULT PassGate(const char* operation, const std::string& details = std::string()) {
  try {
    return EnterOperation(operation, details);
  } catch (...) {
    return kWriteFault;
  }
}

template <class Call>
int Retried(Call&& call) {
  int result;
  do result = call();
  while (result < 0 && errno == EINTR);
  return result;
}

// A name the writer can write: not a folder, not a symbolic link (O_NOFOLLOW refuses it
// at the open as well, this says why), not a pipe or a device (which a file put in its
// place would do away with), and a file this process may write (a read-only
// file stays, as the platform keeps one).
HRESULT CheckName(const std::string& path) {
  struct stat status {};
  if (::lstat(path.c_str(), &status) != 0) return S_OK;  // nothing there yet; the open says why it cannot make one
  if (S_ISDIR(status.st_mode)) {
    TraceLine(kCreate, "cannot write " + path + ": it is a folder");
    return E_ACCESSDENIED;
  }
  if (S_ISLNK(status.st_mode)) {
    TraceLine(kCreate, "cannot write " + path + ": it is a symbolic link, which the writer does not follow");
    return E_ACCESSDENIED;
  }
  if (!S_ISREG(status.st_mode)) {
    TraceLine(kCreate, "cannot write " + path + ": it is not a plain file (a named pipe, a device or a socket)");
    return E_ACCESSDENIED;
  }
  if ((status.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0)
    return Refuse(E_ACCESSDENIED, "cannot write " + path);
  return S_OK;
}

// Opens the file, making it when it is missing; `made` tells which. O_NOFOLLOW: a link
// put at the name, even a dangling one, fails the open (ELOOP) instead of being followed.
int OpenOrMake(const std::string& path, bool* made) {
  for (;;) {
    int fd = Retried([&] { return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    *made = fd >= 0;
    if (fd >= 0 || errno != EEXIST) return fd;
    fd = Retried([&] { return ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC); });
    if (fd >= 0 || errno != ENOENT) return fd;  // ENOENT: removed in between, make it
  }
}

HRESULT Empty(int fd, const std::string& path, const char* operation) {
  if (Retried([&] { return ::ftruncate(fd, 0); }) != 0)
    return Refuse(FromErrno(errno), "cannot write " + path, operation);
  return S_OK;
}

// Hidden beside the file, and unique: `.clip.partial.mp4.finish-4242-17`.
std::string FinishingName(const std::string& path, int attempt) {
  static std::atomic<unsigned> serial{0};
  const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
  char suffix[64];
  std::snprintf(suffix, sizeof suffix, ".finish-%d-%x%x", int(::getpid()), serial.fetch_add(1) + unsigned(attempt),
                unsigned(now & 0xFFFF));
  return FolderOf(path) + "/." + NameOf(path) + suffix;
}

// A finishing file under a name of its own (O_EXCL: never another's), locked while it
// is written, or -1.
int MakeNamed(const std::string& path, std::string* name) {
  for (int attempt = 0; attempt < kFinishingNameTries; ++attempt) {
    *name = FinishingName(path, attempt);
    const int fd =
        Retried([&] { return ::open(name->c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666); });
    if (fd >= 0) ::flock(fd, LOCK_EX | LOCK_NB);
    if (fd >= 0 || errno != EEXIST) return fd;
  }
  errno = EEXIST;
  return -1;
}

// Whether `name` is one FinishingName gives for the file `prefix` begins: the prefix, then
// `<pid>-<hex>` and nothing more.
bool IsFinishingName(const std::string& name, const std::string& prefix) {
  if (name.compare(0, prefix.size(), prefix) != 0) return false;
  const size_t dash = name.find('-', prefix.size());
  if (dash == std::string::npos || dash == prefix.size() || dash + 1 == name.size()) return false;
  for (size_t k = prefix.size(); k < dash; ++k)
    if (name[k] < '0' || name[k] > '9') return false;
  for (size_t k = dash + 1; k < name.size(); ++k)
    if (!std::isxdigit(static_cast<unsigned char>(name[k]))) return false;
  return true;
}

// What a writer killed while it finished left under a finishing name of this file's (no
// writer holds it): a copy that never took the file's place, removed. A name that only
// begins like one is someone else's file.
void RemoveStaleFinishingFiles(const std::string& path) {
  const std::string prefix = "." + NameOf(path) + ".finish-";
  DIR* folder = ::opendir(FolderOf(path).c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    if (!IsFinishingName(entry->d_name, prefix)) continue;
    const std::string stale = FolderOf(path) + "/" + entry->d_name;
    const int fd = ::open(stale.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat status {};
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && ::flock(fd, LOCK_EX | LOCK_NB) == 0)
      ::unlink(stale.c_str());
    ::close(fd);
  }
  ::closedir(folder);
}

// An unnamed file gets its name through /proc (the call that needs none takes a
// privilege): without /proc the finishing file is named from the start.
bool UnnamedFilesCanBeNamed(const std::string& folder) {
  return PassGate("SinkWriter::UnnamedFile", folder) == S_OK && ::access("/proc/self/fd", X_OK) == 0;
}

// EEXIST: a clash with another name, tried again under a new one.
int NameUnnamed(int fd, const std::string& path, std::string* name) {
  char self[64];
  std::snprintf(self, sizeof self, "/proc/self/fd/%d", fd);
  for (int attempt = 0; attempt < kFinishingNameTries; ++attempt) {
    *name = FinishingName(path, attempt);
    const int linked = Retried([&] { return ::linkat(AT_FDCWD, self, AT_FDCWD, name->c_str(), AT_SYMLINK_FOLLOW); });
    if (linked == 0 || errno != EEXIST) return linked;
  }
  errno = EEXIST;
  return -1;
}

void SyncFolder(const std::string& folder) {
  // The rename is in the folder's record: after this it survives a power loss. A folder
  // that cannot be synced still holds the finished file, so this is not a failure.
  PassGate("SinkWriter::FolderSync", folder);
  const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  Retried([&] { return ::fsync(fd); });
  ::close(fd);
}

}  // namespace

UrlFile::UrlFile(std::string path, int fd, bool removeUnlessBegun)
    : path_(std::move(path)), folder_(FolderOf(path_)), fd_(fd), removeUnlessBegun_(removeUnlessBegun) {}

HRESULT UrlFile::Open(const std::string& path, bool emptyNow, bool sharedForReadAndDelete,
                      std::unique_ptr<UrlFile>* file) {
  if (const HRESULT checked = CheckName(path); FAILED(checked)) return checked;
  // A holder of the lock that removes its file as it ends: a file opened just before that
  // is locked in vain, and the name is opened again.
  for (;;) {
    bool made = false;
    const int fd = OpenOrMake(path, &made);
    if (fd < 0) {
      const int error = errno;
      if (error == ELOOP)
        return Refuse(E_ACCESSDENIED, "cannot write " + path + " (a symbolic link there is not followed)");
      // A folder that is there, and a name with a character the file systems of Windows'
      // kind do not hold: some say so as a missing name (exFAT through FUSE, for a ':'),
      // others as an invalid argument. (A folder that takes no new file at all, such as
      // /proc, says ENOENT too, for any name.)
      if ((error == ENOENT || error == EINVAL) && IsFolder(FolderOf(path)) && HasCharacterFatRefuses(NameOf(path)))
        return Refuse(kInvalidName, "cannot create " + path);
      return Refuse(FromErrno(error), "cannot create " + path);
    }
    const unsigned share = sharedForReadAndDelete ? kShareRead | kShareDelete : 0u;
    const bool locked = ::flock(fd, (sharedForReadAndDelete ? LOCK_SH : LOCK_EX) | LOCK_NB) == 0;
    if (!locked || !TakeShareMode(fd, kShareRead | kShareWrite, share)) {
      const int error = locked ? EWOULDBLOCK : errno;
      ::close(fd);
      if (error == EWOULDBLOCK) {
        TraceLine(kCreate, "another export is writing " + path + " (it is locked)");
        return kSharingViolation;
      }
      return Refuse(FromErrno(error), "cannot lock " + path);
    }
    struct stat opened {};
    struct stat named {};
    if (::fstat(fd, &opened) != 0 || ::lstat(path.c_str(), &named) != 0 || !SameFile(opened, named)) {
      ::close(fd);
      continue;
    }
    RemoveStaleFinishingFiles(path);
    if (emptyNow)
      if (const HRESULT emptied = Empty(fd, path, kCreate); FAILED(emptied)) {
        ::close(fd);
        return emptied;
      }
    file->reset(new (std::nothrow) UrlFile(path, fd, made && !emptyNow));
    if (*file) return S_OK;
    if (made) ::unlink(path.c_str());
    ::close(fd);
    return E_OUTOFMEMORY;
  }
}

UrlFile::~UrlFile() {
  if (removeUnlessBegun_ && StillNamed()) ::unlink(path_.c_str());
  ::close(fd_);
}

bool UrlFile::StillNamed() const {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd_, &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && SameFile(opened, named);
}

bool UrlFile::FolderGone() const {
  struct stat status {};
  return ::stat(folder_.c_str(), &status) != 0 && (errno == ENOENT || errno == ENOTDIR);
}

HRESULT UrlFile::Begin() {
  if (const HRESULT emptied = Empty(fd_, path_, kBegin); FAILED(emptied)) return emptied;
  removeUnlessBegun_ = false;
  return S_OK;
}

void UrlFile::CutTo(int64_t bytes) {
  // Cutting a file shorter needs no space, so this holds on a full disk too.
  Retried([&] { return ::ftruncate(fd_, static_cast<off_t>(bytes)); });
}

HRESULT UrlFile::Replace(const std::function<HRESULT(int fd)>& write) {
  // Unnamed until it is whole (O_TMPFILE): a process killed while it is written leaves
  // nothing of it. Read and write: the fast-start pass reads back what it wrote.
  std::string name;
  bool named = false;
  int out = UnnamedFilesCanBeNamed(folder_)
                ? Retried([&] { return ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666); })
                : (errno = EOPNOTSUPP, -1);
  if (out < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
    out = MakeNamed(path_, &name);
    named = out >= 0;
  }
  if (out < 0) return FromErrno(errno);
  HRESULT result = write(out);
  if (SUCCEEDED(result) && !named) {
    if (NameUnnamed(out, path_, &name) == 0)
      named = true;
    else
      result = FromErrno(errno);
  }
  if (SUCCEEDED(result)) result = PassGate("SinkWriter::FileReplace");
  if (SUCCEEDED(result) && Retried([&] { return ::rename(name.c_str(), path_.c_str()); }) != 0)
    result = FromErrno(errno);
  ::close(out);
  if (FAILED(result)) {
    if (named) ::unlink(name.c_str());
    return result;
  }
  SyncFolder(folder_);
  return S_OK;
}

}  // namespace standin
