/*
 * Gathers failure lines through an in-memory file whose descriptor number travels in an
 * environment variable; Reasons splits what has arrived into lines.
 */
#include "host/report/writer_failure_report.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdlib>

#include "standin/writer_report.h"

WriterFailureReport::~WriterFailureReport() {
  if (fd_ < 0) return;
  // The variable goes first, so it does not name a closed number that another file could take.
  unsetenv(standin::kWriterReportVariable);
  close(fd_);
}

void WriterFailureReport::Listen() {
  // Not passed on to the processes the export starts: the report is this one's.
  fd_ = memfd_create("wavelark-writer-report", MFD_CLOEXEC);
  if (fd_ >= 0) setenv(standin::kWriterReportVariable, std::to_string(fd_).c_str(), 1);
}

std::vector<std::string> WriterFailureReport::Reasons() const {
  std::vector<std::string> reasons;
  if (fd_ < 0) return reasons;
  std::string text;
  char buffer[512];
  for (off_t at = 0;;) {
    // Reading at an explicit offset leaves the descriptor's own position alone, and each call
    // starts from the beginning.
    const ssize_t read = pread(fd_, buffer, sizeof buffer, at);
    if (read <= 0) break;
    text.append(buffer, size_t(read));
    at += read;
  }
  // A last line still without its newline is left out.
  for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
    reasons.push_back(text.substr(start, end - start));
  return reasons;
}
