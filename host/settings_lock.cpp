#include "host/settings_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include "host/stop_signals.h"

SettingsLock::SettingsLock(const char* folder, bool exclusive) {
  fd_ = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd_ < 0) return;
  // Polled rather than blocking, so that Ctrl-C while another run loads is not held up
  // by the restarted wait; the other run holds it only while it writes and loads.
  const int operation = (exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB;
  while (flock(fd_, operation) != 0 && (errno == EWOULDBLOCK || errno == EINTR)) {
    if (StopRequested()) {
      stopped_ = true;
      Release();
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

SettingsLock::~SettingsLock() { Release(); }

void SettingsLock::Release() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}
