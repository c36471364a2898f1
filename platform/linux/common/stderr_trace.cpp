#include "platform/linux/common/stderr_trace.h"

#include <cstdio>

#include "platform/linux/common/trace_record.h"

namespace standin {
namespace {

// A day of refused exports must not grow the record without end: the newest lines are
// kept, which is all a test looks at.
constexpr size_t kKeptLines = 64;

}  // namespace

TraceRecord& KeptTrace() {
  static TraceRecord record;
  return record;
}

void TraceLine(const char* operation, const std::string& text) {
  const std::string line = std::string(operation) + ": " + text;
  TraceRecord& record = KeptTrace();
  std::lock_guard lock(record.mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  record.lines.push_back(line);
  if (record.lines.size() > kKeptLines) record.lines.pop_front();
}

}  // namespace standin
