/*
 * Redirects descriptor 2 itself, so writes that bypass stdio are held too. The constructor keeps a
 * duplicate of the real standard error; End puts it back and can replay the held text.
 */
#include "host/run/held_messages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>

#include "host/run/stop_signals.h"

HeldMessages::HeldMessages() {
  std::fflush(stderr);
  held_ = memfd_create("wavelark-held-messages", MFD_CLOEXEC);
  saved_ = held_ < 0 ? -1 : dup(STDERR_FILENO);
  if (saved_ < 0 || dup2(held_, STDERR_FILENO) < 0) {
    if (saved_ >= 0) close(saved_);
    if (held_ >= 0) close(held_);
    saved_ = held_ = -1;
    return;
  }
  SendStopLinesTo(saved_);
}

void HeldMessages::End(bool show) {
  // Makes a second End, such as the destructor's, do nothing.
  if (saved_ < 0) return;
  std::fflush(stderr);
  dup2(saved_, STDERR_FILENO);
  SendStopLinesTo(STDERR_FILENO);
  close(saved_);
  saved_ = -1;
  if (show) {
    char buffer[4096];
    // pread takes its own offset, since the file's shared one was moved on by the writes.
    for (off_t at = 0;;) {
      const ssize_t n = pread(held_, buffer, sizeof buffer, at);
      if (n <= 0 || write(STDERR_FILENO, buffer, static_cast<size_t>(n)) != n) break;
      at += n;
    }
  }
  close(held_);
  held_ = -1;
}

HeldMessages::~HeldMessages() { End(false); }
