#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <thread>

#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"

namespace {

#define REQUIRE_PLUGIN()                                                                              \
  if (!ExportProcess::PluginBuilt())                                                                  \
  GTEST_SKIP() << "Wavelark.so is not built yet (looked for " << ExportProcess::BuiltPlugin() << ")"

int64_t FileSize(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? info.st_size : -1;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(WavelarkExport, BadOptionsExitWith2AndOneLineOfReason) {
  ExportProcess run("bad-options");
  std::string notPlugin = run.Path("notes.so");
  std::ofstream(notPlugin) << "text\n";
  std::string undecodable = run.Path("broken.mkv");
  std::ofstream(undecodable) << "not a video\n";
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--size", "0x0"}, "even and above 0"},
      {{"--size", "641x360"}, "even and above 0"},
      {{"--rate", "0/1"}, "at least 1 frame per second"},
      {{"--set", "Colour=1"}, "unknown setting"},
      {{"--set", "OutputFPS=sixty"}, "1 to 200"},
      {{"--input", run.Path("missing.mp4")}, "no such file"},
      {{"-o", run.Path("no/such/folder/out.mp4")}, "does not exist"},
      {{"--plugin", notPlugin}, "cannot load the plug-in"},
      {{"--plugin", "/lib/x86_64-linux-gnu/libm.so.6"}, "not an output plug-in"},
      {{"--input", undecodable, "--plugin", notPlugin}, "broken.mkv"},
  };
  for (const Case& c : cases) {
    ProcessResult r = run.Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
  EXPECT_EQ(FileSize(run.Path("wavelark-out.mp4")), -1) << "nothing is written after a usage error";
}

TEST(WavelarkExport, ExportsTheBuiltInTimelineAndReportsIt) {
  REQUIRE_PLUGIN();
  ExportProcess run("built-in");
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "2", "--set",
                             "VideoQuality=50"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* piece : {"画質:50 音声:128kbps", "h264 (High)", "aac (LC)", "320x240", "30.000 fps",
                            "frames         60\n", "48000 Hz, 2 channels", "duration"})
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  DecodedMedia media = DecodeMedia(run.Path("wavelark-out.mp4"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), 60u);
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, 2.0, 0.05);
}

TEST(WavelarkExport, TargetSizeModeReportsTheSizeAskedAndReached) {
  REQUIRE_PLUGIN();
  ExportProcess run("target-size");
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--size", "640x360", "--seconds", "10", "--set",
                             "UseTargetSize=1", "--set", "TargetSizeMB=2", "-o", "sized.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("目標:2MB 音声:128kbps"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("2.00 MB asked"), std::string::npos) << r.out;
  double reached = static_cast<double>(FileSize(run.Path("sized.mp4"))) / 1048576.0;
  EXPECT_NEAR(reached, 2.0, 0.6);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.2f MB reached", reached);
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// Frame i of the input: the upper half grey at this level, the lower half black.
int Level(int32_t frame) { return 20 + 4 * frame; }

TEST(WavelarkExport, InputFileIsCarriedThrough) {
  REQUIRE_PLUGIN();
  ExportProcess run("input");
  constexpr int32_t kWidth = 160, kHeight = 120, kFrames = 50;
  std::string raw = run.Path("frames.bgr");
  {
    std::ofstream out(raw, std::ios::binary);
    std::vector<uint8_t> frame(kWidth * kHeight * 3);
    for (int32_t i = 0; i < kFrames; ++i) {
      std::fill(frame.begin(), frame.end(), 0);
      std::fill(frame.begin(), frame.begin() + kWidth * kHeight / 2 * 3, static_cast<uint8_t>(Level(i)));
      out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
    }
  }
  std::string clip = run.Path("clip.mkv");
  std::string log;
  ASSERT_TRUE(RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt", "bgr24", "-s", "160x120",
                          "-r", "25", "-i", raw, "-f", "lavfi", "-i",
                          "aevalsrc=exprs=0.5*sin(2*PI*1000*t)*between(t\\,1\\,1.1):s=44100:d=2",
                          "-c:v", "libx264", "-crf", "10", "-bf", "2", "-g", "10", "-pix_fmt", "yuv420p", "-c:a",
                          "libopus", "-ac", "2", clip},
                         &log))
      << log;
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--input", clip, "-o", "from-input.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("160x120 at 25/1 fps, 50 frames, 48000 Hz 2 ch"), std::string::npos) << r.out;

  DecodedMedia media = DecodeMedia(run.Path("from-input.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, kWidth);
  EXPECT_EQ(media.height, kHeight);
  ASSERT_EQ(media.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_NEAR(media.frameTimes.back() - media.frameTimes.front(), 49.0 / 25.0, 0.001);
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, 2.0, 0.05);
  // The input's beep at 1 s comes out at 1 s, within one frame.
  std::vector<double> beeps = BeepStarts(media, 0.25);
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_NEAR(beeps[0] - media.frameTimes.front(), 1.0, 1.0 / 25);
  for (int32_t i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t>& f = media.frames[static_cast<size_t>(i)];
    // Sampled away from the edge between the halves, which the encoder smears.
    int top = f[(kHeight / 4 * kWidth + kWidth / 2) * 3];
    int bottom = f[(kHeight * 3 / 4 * kWidth + kWidth / 2) * 3];
    EXPECT_NEAR(top, Level(i), 6) << "frame " << i;
    EXPECT_LE(bottom, 6) << "frame " << i;
  }
}

TEST(WavelarkExport, CtrlCFinishesAPlayableFileWithTheFramesWritten) {
  REQUIRE_PLUGIN();
  ExportProcess run("ctrl-c");
  std::string output = run.Path("stopped.mp4");
  pid_t pid = run.Start({"--plugin", run.PrivatePlugin(), "--size", "640x360", "--seconds", "600", "-o", output});
  // Let a few seconds of frames reach the file before the interrupt.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (FileSize(output) < 200000 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ProcessResult r = run.Wait(pid);
  ASSERT_EQ(r.exitCode, 130) << r.out << r.err;
  int written = -1, total = -1;
  size_t at = r.err.find("stopped by Ctrl-C after ");
  ASSERT_NE(at, std::string::npos) << r.err;
  ASSERT_EQ(std::sscanf(r.err.c_str() + at, "stopped by Ctrl-C after %d of %d frames", &written, &total), 2);
  EXPECT_EQ(total, 18000);
  EXPECT_GT(written, 0);
  EXPECT_LT(written, total);

  DecodedMedia media = DecodeMedia(output);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), static_cast<size_t>(written));
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, written / 30.0, 0.1);
  EXPECT_NE(r.out.find("frames         " + std::to_string(written) + "\n"), std::string::npos) << r.out;
}

TEST(WavelarkExport, PluginRefusingTheJobExitsWith1) {
  REQUIRE_PLUGIN();
  ExportProcess run("refused");
  // No container goes by this extension, so the sink writer cannot be made.
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--size", "64x64", "--frames", "3", "-o", "out.nocontainer"});
  EXPECT_EQ(r.exitCode, 1) << r.out << r.err;
  EXPECT_NE(r.err.find("could not start the export"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("end it in .mp4"), std::string::npos) << r.err;
}

}  // namespace
