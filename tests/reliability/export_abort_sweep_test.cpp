// The user aborts a two-second export at each output frame in turn: every file is
// finalized and decodes to exactly the frames written before the abort, in order.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <numeric>

#include "encoder/export_run.h"
#include "platform/testing/message_box_log.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

constexpr int32_t kWidth = 160;
constexpr int32_t kHeight = 120;
constexpr int32_t kFrames = 60;  // two seconds at 30 fps
constexpr double kSecond = 1e7;

// Source frame k is flat grey at 4k, so a decoded picture tells which frame it shows.
uint8_t GreyOf(int32_t frame) { return uint8_t(frame * 4); }

double MeanOf(const std::vector<uint8_t>& picture) {
  return std::accumulate(picture.begin(), picture.end(), 0.0) / double(picture.size());
}

class ExportAbortSweep : public FreshStateTest {};

TEST_F(ExportAbortSweep, EveryAbortIndexLeavesAFinishedFileOfTheFramesWrittenOrNone) {
  ScratchFolder scratch;
  reliability::Watchdog watchdog(std::chrono::seconds(60));
  int tried = 0;
  for (int32_t abortAt = 0; abortAt <= kFrames; ++abortAt) {
    SCOPED_TRACE("abort at output frame " + std::to_string(abortAt));
    pump_test::EventLog log;
    pump_test::FakeHost host(log, kWidth, kHeight, 30, 1, kFrames, 48000, 2);
    host.paint = [](int32_t frame, uint8_t* bytes) { std::memset(bytes, GreyOf(frame), size_t(kWidth) * kHeight * 3); };
    // isAbort's call abortAt answers true; at kFrames the export runs to its end.
    host.abortAtCall = abortAt;
    const auto file = scratch.Path() / ("abort" + std::to_string(abortAt) + ".mp4");
    const std::u16string path = standin::FromUtf8(file.string());
    host.job.savePath = path.c_str();
    watchdog.Arm("abort at " + std::to_string(abortAt));
    ++tried;
    EXPECT_TRUE(RunExport(&host.job));
    watchdog.Disarm();
    EXPECT_EQ(reliability::MediaLeft(), reliability::MediaLeftovers{});

    // Stopped before the first frame: nothing was exported, and no file is made.
    if (abortAt == 0) {
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
    ASSERT_TRUE(mp4.opened);
    EXPECT_EQ(mp4.video.times.size(), size_t(abortAt));
    EXPECT_NEAR(double(mp4.audio.end), abortAt * kSecond / 30, 1024.0 * kSecond / 48000);
    const auto pictures = mp4_probe::DecodePictures(file.string(), kFrames + 1);
    ASSERT_EQ(pictures.size(), size_t(abortAt));
    for (size_t k = 0; k < pictures.size(); ++k) EXPECT_NEAR(MeanOf(pictures[k]), GreyOf(int32_t(k)), 3.0) << k;
    std::filesystem::remove(file);
  }
  EXPECT_TRUE(standin::testing::TakeMessageBoxes().empty());
  std::printf("aborts: %d tried, each file finished with exactly its frames\n", tried);
  RecordProperty("aborts_tried", tried);
}

}  // namespace
