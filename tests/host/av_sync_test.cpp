#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"

namespace {

struct SyncCase {
  const char* name;
  const char* rate;
  int outputFps;        // 0: the source's own rate
  double frameSeconds;  // one output frame
};

class AvSyncTest : public ::testing::TestWithParam<SyncCase> {};

// A minute of the built-in timeline, small so the export is quick. Every flash in the
// written file, found by decoding it, must stand within one output frame of its beep.
TEST_P(AvSyncTest, EachFlashWithinOneOutputFrameOfItsBeep) {
  REQUIRE_PLUGIN();
  const SyncCase& c = GetParam();
  ExportProcess run(std::string("sync-") + c.name);
  std::vector<std::string> args{"--plugin", run.PrivatePlugin(), "--size", "160x90", "--rate",
                                c.rate,     "--seconds",         "60",     "-o",     "sync.mp4"};
  if (c.outputFps > 0) {
    args.insert(args.end(), {"--set", "UseCustomFPS=1", "--set", "OutputFPS=" + std::to_string(c.outputFps)});
  } else {
    args.insert(args.end(), {"--set", "UseCustomFPS=0"});
  }
  ProcessResult r = run.Run(args, 300.0);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;

  DecodedMedia media = DecodeMedia(run.Path("sync.mp4"));
  ASSERT_TRUE(media.ok) << media.error;
  // The bands average about 90 and a flash about 250. A frame blended half and half
  // (about 170) does not count: the flash starts on the first frame it fills.
  std::vector<double> flashes = FlashStarts(media, 200.0);
  // The beep peaks at 0.5 of full scale, the tone under it at 0.03.
  std::vector<double> beeps = BeepStarts(media, 0.25);
  ASSERT_EQ(flashes.size(), 60u) << r.out;
  ASSERT_EQ(beeps.size(), 60u) << r.out;
  double worst = 0.0;
  for (size_t k = 0; k < flashes.size(); ++k) {
    double gap = flashes[k] - beeps[k];
    worst = std::max(worst, std::abs(gap));
    EXPECT_LE(std::abs(gap), c.frameSeconds + 0.001)
        << "second " << k << ": flash at " << flashes[k] << " s, beep at " << beeps[k] << " s";
  }
  RecordProperty("worst_gap_ms", std::to_string(worst * 1000.0));
}

INSTANTIATE_TEST_SUITE_P(
    Rates, AvSyncTest,
    ::testing::Values(SyncCase{"30", "30", 0, 1.0 / 30}, SyncCase{"ntsc", "30000/1001", 0, 1001.0 / 30000},
                      SyncCase{"30to60", "30", 60, 1.0 / 60}, SyncCase{"24to30", "24", 30, 1.0 / 30}),
    [](const ::testing::TestParamInfo<SyncCase>& tested) { return std::string("rate_") + tested.param.name; });

}  // namespace
