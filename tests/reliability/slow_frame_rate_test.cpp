// A source so slow that one frame outlasts what an MP4 sample duration can say, or
// carries more bits than any H.264 buffer holds: the writer refuses it at set-up, so
// RunExport neither reports a file it cannot finish nor takes the encoder down.
#include <gtest/gtest.h>

#include "encoder/export_run.h"
#include "platform/testing/message_box_log.h"
#include "settings/export_settings.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

TEST(SlowFrameRate, AFrameTooLongForTheFileIsRefusedAtSetUp) {
  struct Case {
    int32_t rate, scale;
    bool targetSize;  // 10,000 MB over a few frames: the largest bitrate the plan gives
    bool exported;
  };
  // A frame of 1/215 fps lasts 2,150,000,000 units, past int32, and so does one of the
  // 24/1048576 the fuzzer found. At 24000/1048576 a frame lasts 43.7 s, and 50 Mbit/s
  // give it 2.2 * 10^9 bits, with which libx264 crashed. 1/100 is slow and fine.
  for (const Case& c : {Case{1, 100, false, true}, Case{1, 215, false, false}, Case{24, 1 << 20, false, false},
                        Case{24000, 1 << 20, true, false}}) {
    SCOPED_TRACE(std::to_string(c.rate) + "/" + std::to_string(c.scale));
    ExportSettings = ExportSettingsRecord{};
    ExportSettings.UseTargetSize = c.targetSize;
    ExportSettings.TargetSizeMB = 10000.0;
    ScratchFolder scratch;
    const auto file = scratch.Path() / "slow.mp4";
    const std::u16string path = standin::FromUtf8(file.string());
    pump_test::EventLog log;
    pump_test::FakeHost host(log, 24, 24, c.rate, c.scale, 2, 8000, 1);
    host.job.savePath = path.c_str();
    EXPECT_EQ(RunExport(&host.job), c.exported);
    EXPECT_EQ(standin::testing::TakeMessageBoxes().size(), c.exported ? 0u : 1u);
    if (c.exported) {
      const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
      EXPECT_TRUE(mp4.opened);
      EXPECT_EQ(mp4.video.times.size(), 2u);
    }
    EXPECT_EQ(reliability::MediaLeft(), reliability::MediaLeftovers{});
  }
}

}  // namespace
