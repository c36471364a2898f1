#pragma once
// The newest lines TraceLine wrote, kept for a test to take (platform/testing/trace_capture.h).
#include <deque>
#include <mutex>
#include <string>

namespace standin {

struct TraceRecord {
  std::mutex mutex;
  std::deque<std::string> lines;
};

TraceRecord& KeptTrace();

}  // namespace standin
