#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/host/export_process.h"
#include "tests/host/marked_clip.h"
#include "tests/host/media_probe.h"

namespace {

// One input clip, made by ffmpeg's command-line tool from the built-in timeline's
// pictures and sound, exported through the real plug-in and read back.
struct InputCase {
  const char* name;
  int32_t width, height, rate, frames;  // the marked pictures the clip is made from
  // ffmpeg's arguments; "{V}" and "{A}" stand for the raw picture and sound inputs.
  std::vector<std::string> make;
  // Remuxed so that this track starts half a second after the other, as an edit list
  // in the file says.
  enum { kNone, kVideoLate, kAudioLate } lateTrack;
  std::vector<std::string> exportArgs;
  const char* timeline;  // expected on the timeline line
  int32_t outWidth, outHeight, outFrames;
  double flashAfterBeep;  // seconds from each beep to its flash in the written file
  int32_t blackFrames;    // the picture is black this many frames first
  double soundSeconds;    // the written file's sound, silence before a late track included
  size_t beeps;
  bool numberPerFrame;    // frame i reads i - blackFrames (the last picture held after)
};

std::vector<std::string> Expand(const InputCase& c, const MarkedRaw& raw, const std::string& clip) {
  std::vector<std::string> args{"ffmpeg", "-v", "error", "-y"};
  for (const std::string& a : c.make) {
    std::vector<std::string> input = a == "{V}" ? RawVideoInput(raw) : a == "{A}" ? RawAudioInput(raw)
                                                                                   : std::vector<std::string>{a};
    args.insert(args.end(), input.begin(), input.end());
  }
  args.push_back(clip);
  return args;
}

std::string TimelineLine(const std::string& out) {
  size_t at = out.find("timeline  ");
  return at == std::string::npos ? std::string() : out.substr(at, out.find('\n', at) - at);
}

class InputFileExportTest : public ::testing::TestWithParam<InputCase> {};

TEST_P(InputFileExportTest, PictureSizeAndSyncAreWhatAPlayerShows) {
  if (!ExportProcess::PluginBuilt())
    GTEST_SKIP() << "Wavelark.so is not built yet (looked for " << ExportProcess::BuiltPlugin() << ")";
  const InputCase& c = GetParam();
  ExportProcess run(std::string("input-") + c.name);
  MarkedRaw raw = WriteMarkedRaw(run.folder(), c.width, c.height, c.rate, c.frames);
  const std::string clip = run.Path(std::string(c.name) + ".mp4");
  const std::string made = c.lateTrack == InputCase::kNone ? clip : run.Path("made.mp4");
  std::string log;
  ASSERT_TRUE(RunCommand(Expand(c, raw, made), &log)) << log;
  if (c.lateTrack != InputCase::kNone) {
    const bool videoLate = c.lateTrack == InputCase::kVideoLate;
    ASSERT_TRUE(RunCommand({"ffmpeg", "-v", "error", "-y", "-i", made, "-itsoffset", "0.5", "-i", made, "-map",
                            videoLate ? "1:v" : "0:v", "-map", videoLate ? "0:a" : "1:a", "-c", "copy", clip},
                           &log))
        << log;
  }

  std::vector<std::string> args{"--plugin", run.PrivatePlugin(), "--input", clip, "-o", "out.mp4",
                                "--set", "UseCustomFPS=0", "--set", "VideoQuality=90"};
  args.insert(args.end(), c.exportArgs.begin(), c.exportArgs.end());
  ProcessResult r = run.Run(args);
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(TimelineLine(r.out).find(c.timeline), std::string::npos) << r.out;

  DecodedMedia media = DecodeMedia(run.Path("out.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, c.outWidth);
  EXPECT_EQ(media.height, c.outHeight);
  ASSERT_EQ(media.frames.size(), static_cast<size_t>(c.outFrames));
  const double frameSeconds = media.frameTimes.size() > 1 ? media.frameTimes[1] - media.frameTimes[0] : 1.0;
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, c.soundSeconds, 0.03);

  std::vector<double> flashes = FlashStarts(media, 200.0);
  std::vector<double> beeps = BeepStarts(media, 0.25);
  ASSERT_EQ(flashes.size(), static_cast<size_t>(c.frames / c.rate));
  ASSERT_EQ(beeps.size(), c.beeps);
  for (size_t k = 0; k < c.beeps; ++k)
    EXPECT_NEAR(flashes[k] - beeps[k], c.flashAfterBeep, frameSeconds + 0.002)
        << "second " << k << ": flash at " << flashes[k] << " s, beep at " << beeps[k] << " s";

  int32_t previous = -1;
  for (size_t i = 0; i < media.frames.size(); ++i) {
    const int32_t index = static_cast<int32_t>(i);
    if (index < c.blackFrames) {
      EXPECT_LT(media.frameLuma[i], 8.0) << "frame " << i << " is before the picture begins";
      continue;
    }
    int32_t number = ReadBurntNumber(media.frames[i], media.width, media.height, c.frames);
    ASSERT_GE(number, 0) << "frame " << i << " does not read upright";
    if (c.numberPerFrame) {
      EXPECT_EQ(number, std::min(index - c.blackFrames, c.frames - 1)) << "frame " << i;
    } else {
      EXPECT_GE(number, previous) << "frame " << i;
    }
    previous = number;
  }
}

const std::vector<std::string> kPlainClip = {"{V}", "{A}", "-c:v", "libx264", "-crf", "12", "-g", "12", "-bf", "2",
                                            "-pix_fmt", "yuv420p", "-c:a", "aac"};

// 192x176 draws the number with 3-pixel dots, enough to read after two encodings.
const InputCase kCases[] = {
    {"constant_rate", 192, 176, 30, 60, kPlainClip, InputCase::kNone, {}, "192x176 at 30/1 fps, 60 frames", 192, 176, 60, 0.0, 0, 2.0, 2, true},
    // A phone clip: 30 fps for 1 s, 15 fps for 2 s, then 60 fps. Every picture of the
    // quickest stretch is kept, so the timeline runs at 60.
    {"variable_rate", 192, 176, 60, 240,
     {"{V}", "{A}", "-vf", "select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,if(lt(t\\,3)\\,not(mod(n\\,4))\\,1))'",
      "-fps_mode", "passthrough", "-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"},
     InputCase::kNone, {}, "192x176 at 60/1 fps, 240 frames, 48000 Hz 2 ch; variable frame rate (15 to 60 fps)", 192,
     176, 240, 0.0, 0, 4.0, 4, false},
    {"variable_rate_at_24", 192, 176, 60, 240,
     {"{V}", "{A}", "-vf", "select='if(lt(t\\,1)\\,not(mod(n\\,2))\\,if(lt(t\\,3)\\,not(mod(n\\,4))\\,1))'",
      "-fps_mode", "passthrough", "-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"},
     InputCase::kNone, {"--rate", "24"}, "192x176 at 24/1 fps, 96 frames", 192, 176, 96, 0.0, 0, 4.0, 4, false},
    // Edit lists as cameras write them: one track starts half a second after the other.
    {"video_late", 192, 176, 30, 60, kPlainClip, InputCase::kVideoLate, {}, "192x176 at 30/1 fps, 75 frames", 192,
     176, 75, 0.5, 15, 2.0, 2, true},
    {"audio_late", 192, 176, 30, 60, kPlainClip, InputCase::kAudioLate, {}, "192x176 at 30/1 fps, 75 frames", 192,
     176, 75, -0.5, 0, 2.5, 2, true},
    // Sound shorter than the picture: the sound written is the sound there is.
    {"short_sound", 192, 176, 30, 60,
     {"{V}", "{A}", "-af", "atrim=0:1", "-c:v", "libx264", "-crf", "12", "-pix_fmt", "yuv420p", "-c:a", "aac"},
     InputCase::kNone, {}, "192x176 at 30/1 fps, 60 frames", 192, 176, 60, 0.0, 0, 1.0, 1, true},
};

INSTANTIATE_TEST_SUITE_P(Clips, InputFileExportTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<InputCase>& tested) { return std::string(tested.param.name); });

}  // namespace
