#include "platform/linux/common/stderr_trace.h"

#include <cstdio>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/testing/trace_capture.h"

namespace standin {
namespace {

// A day of refused exports must not grow the record without end: the newest lines are
// kept, which is all a test looks at.
constexpr size_t kKeptLines = 64;

struct TraceRecord {
  std::mutex mutex;
  std::deque<std::string> lines;
};

TraceRecord& Record() {
  static TraceRecord record;
  return record;
}

}  // namespace

void TraceLine(const char* operation, const std::string& text) {
  const std::string line = std::string(operation) + ": " + text;
  TraceRecord& record = Record();
  std::lock_guard lock(record.mutex);
  std::fprintf(stderr, "%s\n", line.c_str());
  record.lines.push_back(line);
  if (record.lines.size() > kKeptLines) record.lines.pop_front();
}

namespace testing {

std::vector<std::string> TakeTraceLines() {
  TraceRecord& record = Record();
  std::lock_guard lock(record.mutex);
  std::vector<std::string> lines(record.lines.begin(), record.lines.end());
  record.lines.clear();
  return lines;
}

}  // namespace testing
}  // namespace standin
