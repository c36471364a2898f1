#include "host/loading/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "host/report/lock_owner.h"
#include "host/run/stop_signals.h"

namespace {

// A wait longer than this is no longer the other run's writing and loading: the user is
// told whom this run waits for.
constexpr std::chrono::seconds kSilentWait{1};

void SayWhomWeWaitFor(int folderFd, const char* folder) {
  struct stat info {};
  const pid_t owner = fstat(folderFd, &info) == 0 ? FlockOwner(info) : 0;
  std::string who = "another export";
  if (owner > 0) {
    const std::string command = CommandOf(owner);
    who = "the export in process " + std::to_string(owner) + (command.empty() ? "" : " (" + command + ")");
  }
  std::string line = "wavelark-export: waiting for " + who + ", which holds the settings in " + folder;
  if (owner > 0 && Suspended(owner))
    line += "; it is suspended: resume it (fg, or kill -CONT " + std::to_string(owner) + ") or end it";
  std::fprintf(stderr, "%s\n", line.c_str());
}

}  // namespace

SettingsLock::SettingsLock(const char* folder, bool exclusive) {
  fd_ = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Polled rather than blocking, so that Ctrl-C while another run loads is not held up
  // by the restarted wait; the other run holds it only while it writes and loads.
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  const auto sayAt = std::chrono::steady_clock::now() + kSilentWait;
  bool said = false;
  while (flock(fd_, operation) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    if (StopRequested()) {
      stopped_ = true;
      Release();
      return;
    }
    if (!said && std::chrono::steady_clock::now() >= sayAt) {
      SayWhomWeWaitFor(fd_, folder);
      said = true;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SettingsLock::~SettingsLock() { Release(); }

void SettingsLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
