#include "platform/linux/ffmpeg/writer_report.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <string>

#include "platform/linux/ffmpeg/file_errors.h"
#include "standin/writer_report.h"

namespace standin {

void ReportWriterFailure(HRESULT result) {
  const char* named = std::getenv(kWriterReportVariable);
  if (named == nullptr || *named == '\0') return;
  char* end = nullptr;
  const long fd = std::strtol(named, &end, 10);
  if (*end != '\0' || fd < 0) return;
  // One write of one short line: lines from two threads never interleave.
  const std::string line = ReasonOf(result) + "\n";
  ssize_t written;
  do written = ::write(int(fd), line.data(), line.size());
  while (written < 0 && errno == EINTR);
}

}  // namespace standin
