/*
 * Checks that a trace line goes two ways at once: to standard error as "operation: detail" with a
 * newline, and without the newline to a record that tests can take. Taking the record empties it.
 * The record is shared by the whole process, so both tests empty it before they write.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/linux/common/stderr_trace.h"
#include "platform/testing/trace_capture.h"

namespace {

namespace control = standin::testing;

TEST(TraceLine, WritesOneWholeLinePerCallAndRecordsIt) {
  control::TakeTraceLines();
  ::testing::internal::CaptureStderr();
  standin::TraceLine("IMFSinkWriter::AddStream", "frame 3x2 refused");
  standin::TraceLine("Op", "second");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "IMFSinkWriter::AddStream: frame 3x2 refused\nOp: second\n");
  EXPECT_EQ(control::TakeTraceLines(),
            (std::vector<std::string>{"IMFSinkWriter::AddStream: frame 3x2 refused", "Op: second"}));
  EXPECT_TRUE(control::TakeTraceLines().empty());
}

TEST(TraceLine, LinesFromManyThreadsStayWholeAndTheRecordKeepsTheNewest) {
  control::TakeTraceLines();
  ::testing::internal::CaptureStderr();
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      // Each thread repeats its own letter, so a line mixed from two threads would show two
      // letters or a wrong length.
      for (int i = 0; i < 50; ++i) standin::TraceLine("Op", std::string(40, static_cast<char>('a' + t)));
    });
  // Joined first, so that "last" is surely the newest line.
  for (std::thread& thread : threads) thread.join();
  standin::TraceLine("Op", "last");
  const std::string err = ::testing::internal::GetCapturedStderr();
  size_t lines = 0;
  for (size_t at = 0, end; (end = err.find('\n', at)) != std::string::npos; at = end + 1, ++lines) {
    const std::string line = err.substr(at, end - at);
    // "Op: " is 4 characters and the letters 40, hence 44; the size is tested before line[4] is
    // read.
    EXPECT_TRUE(line == "Op: last" || (line.size() == 44 && line.find_first_not_of(line[4], 4) == std::string::npos))
        << line;
  }
  // 4 threads x 50 lines + the last one.
  EXPECT_EQ(lines, 201u);
  const std::vector<std::string> kept = control::TakeTraceLines();
  // Standard error gets all 201 lines, while the record holds on to the newest 64.
  ASSERT_EQ(kept.size(), 64u);
  EXPECT_EQ(kept.back(), "Op: last");
}

}  // namespace
