#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/run/progress_line.h"

namespace {

// 150 frames in 5 s make 30 fps, so the other 150 need 5 s more. 299 of 300 is 99.67 percent and
// shows as 99, so 100 is kept for the end. With no frame done there is no rate to estimate from.
TEST(ProgressLine, TextOfOneLine) {
  EXPECT_EQ(FormatProgress(0, 300, 0.0), "frame 0/300    0%  0.0 fps  elapsed 0:00  remaining --:--");
  EXPECT_EQ(FormatProgress(150, 300, 5.0), "frame 150/300   50%  30.0 fps  elapsed 0:05  remaining 0:05");
  EXPECT_EQ(FormatProgress(299, 300, 100.0), "frame 299/300   99%  3.0 fps  elapsed 1:40  remaining 0:00");
  EXPECT_EQ(FormatProgress(0, 0, 1.0), "frame 0/0    0%  0.0 fps  elapsed 0:01  remaining --:--");
}

// Seconds are rounded before they are split: 59.6 becomes 60 and carries into 1:00. Hours appear
// only when needed, as for 3725 = 3600 + 2 * 60 + 5.
TEST(ProgressLine, Clock) {
  EXPECT_EQ(FormatClock(0.4), "0:00");
  EXPECT_EQ(FormatClock(59.6), "1:00");
  EXPECT_EQ(FormatClock(3599.0), "59:59");
  EXPECT_EQ(FormatClock(3725.0), "1:02:05");
}

TEST(ProgressLine, TerminalRedrawsOneLineAndALogGetsWholeLines) {
  for (bool terminal : {true, false}) {
    char* text = nullptr;
    size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    ProgressLine line(out, terminal);
    for (int32_t i = 0; i < 50; ++i) line.Show(i, 50);
    line.Finish(50, 50);
    // text and size are only valid after a flush or close, and the buffer is the caller's to free.
    std::fclose(out);
    std::string written(text, size);
    std::free(text);
    EXPECT_NE(written.find("frame 50/50  100%"), std::string::npos) << written;
    if (terminal) {
      EXPECT_EQ(written.front(), '\r');
      EXPECT_EQ(written.find('\n'), written.size() - 1) << "one line, redrawn";
    } else {
      // Fifty quick frames come to less than one interval: only the closing line.
      EXPECT_EQ(written.find('\r'), std::string::npos);
      EXPECT_EQ(std::count(written.begin(), written.end(), '\n'), 1) << written;
    }
  }
}

// A stream whose reader went away: every write fails, and each attempt is counted.
ssize_t RefuseWrite(void* attempts, const char*, size_t) {
  ++*static_cast<int*>(attempts);
  errno = EPIPE;
  return -1;
}

TEST(ProgressLine, StopsWritingOnceTheStreamIsClosed) {
  int attempts = 0;
  cookie_io_functions_t io{};
  io.write = RefuseWrite;
  std::FILE* closed = fopencookie(&attempts, "w", io);
  ASSERT_NE(closed, nullptr);
  ProgressLine progress(closed, true);
  progress.Show(0, 10);
  const int first = attempts;
  // Show has to push its text out at once; left in the buffer, the failure would go unnoticed.
  EXPECT_GT(first, 0);
  progress.Finish(10, 10);
  EXPECT_EQ(attempts, first) << "the closing line is not offered to a closed stream";
  std::fclose(closed);
}

}  // namespace
