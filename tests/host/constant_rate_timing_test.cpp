// A constant-rate export as ffprobe reads it: the rate itself, and every picture on its
// own frame of that rate, however long the export.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/export_process.h"

namespace {

std::string Probe(const std::string& file, const std::string& entries) {
  std::string output;
  EXPECT_TRUE(RunCommand({"ffprobe", "-v", "error", "-select_streams", "v", "-show_entries", entries, "-of",
                          "default=noprint_wrappers=1", file},
                         &output))
      << output;
  return output;
}

// The pictures' presentation times in the track's time base, in order.
std::vector<long long> PictureTimes(const std::string& file) {
  std::istringstream lines(Probe(file, "packet=pts"));
  std::vector<long long> times;
  for (std::string line; std::getline(lines, line);)
    if (line.rfind("pts=", 0) == 0) times.push_back(std::atoll(line.c_str() + 4));
  std::sort(times.begin(), times.end());
  return times;
}

TEST(ConstantRateTiming, AConstantRateReadsAsItselfWithEveryPictureOnItsFrame) {
  REQUIRE_PLUGIN();
  struct Case {
    std::vector<std::string> args;
    const char* rate;    // as ffprobe gives r_frame_rate and avg_frame_rate
    long long perFrame;  // in the track's time base
    size_t pictures;
  };
  // 30000 fps: its 100 ns frame (333, of 333.3) falls a frame behind every 1000 frames.
  const Case cases[] = {
      {{"--rate", "30", "--seconds", "4"}, "30/1", 512, 120},
      {{"--rate", "29.97", "--seconds", "4"}, "30000/1001", 1001, 120},
      {{"--rate", "25", "--seconds", "4"}, "25/1", 512, 100},
      {{"--rate", "60", "--seconds", "4"}, "60/1", 256, 240},
      {{"--rate", "24", "--fps", "60", "--seconds", "4"}, "60/1", 256, 240},
      {{"--rate", "30000", "--frames", "1500", "--channels", "1"}, "30000/1", 1, 1500},
  };
  ExportProcess run("constant-rate");
  const std::string plugin = run.PrivatePlugin();
  for (const Case& c : cases) {
    const std::string name = "rate-" + c.args[1] + "-" + c.args[3] + ".mp4";
    SCOPED_TRACE(name);
    std::vector<std::string> args = {"--plugin", plugin, "--defaults", "--size", "64x64", "-o", name};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProcessResult exported = run.Run(args);
    ASSERT_EQ(exported.exitCode, 0) << exported.err;
    const std::string rates = Probe(run.Path(name), "stream=r_frame_rate,avg_frame_rate");
    EXPECT_EQ(rates, "r_frame_rate=" + std::string(c.rate) + "\navg_frame_rate=" + c.rate + "\n");
    const std::vector<long long> times = PictureTimes(run.Path(name));
    ASSERT_EQ(times.size(), c.pictures);
    for (size_t i = 0; i < times.size(); ++i)
      ASSERT_EQ(times[i], static_cast<long long>(i) * c.perFrame) << "picture " << i;
  }
}

}  // namespace
