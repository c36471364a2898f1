/*
 * Copies the kept trace lines and clears them under one lock, so no line falls between the two
 * steps.
 */
#include "platform/testing/trace_capture.h"

#include <mutex>

#include "platform/linux/common/trace_record.h"

namespace standin::testing {

std::vector<std::string> TakeTraceLines() {
  TraceRecord& record = KeptTrace();
  std::lock_guard lock(record.mutex);
  std::vector<std::string> lines(record.lines.begin(), record.lines.end());
  record.lines.clear();
  return lines;
}

}  // namespace standin::testing
