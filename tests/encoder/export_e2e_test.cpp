// Whole exports through RunExport and the stand-in's real sink writer, each MP4 read
// back with libavformat and libavcodec.
#include <stdlib.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>

#include "encoder/export_run.h"
#include "platform/linux/media_foundation/writer_rules.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/trace_capture.h"
#include "platform/testing/writer_personality.h"
#include "settings/export_settings.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
using pump_test::EventLog;
using pump_test::FakeHost;

constexpr int64_t kSecond = 10000000;  // 100-ns units

// The members follow the byte order of a pixel in the 24-bit frames, so a braced list reads blue,
// green, red: {30, 40, 200} is mostly red.
struct Colour {
  uint8_t blue, green, red;
};

// Paints every frame flat in the colour colourOf(frame) gives, bytes blue, green, red.
void PaintFlat(FakeHost& host, std::function<Colour(int32_t)> colourOf) {
  // The closure is stored in the host it refers to and reads the size from the job only when a
  // frame is painted. It keeps its own copy of colourOf, because the parameter is gone once
  // PaintFlat returns. Rows follow one another without padding, so pixel p starts at byte 3p.
  host.paint = [&host, colourOf](int32_t frame, uint8_t* bytes) {
    const Colour colour = colourOf(frame);
    const size_t pixels = size_t(host.job.width) * size_t(host.job.height);
    for (size_t p = 0; p < pixels; ++p) {
      bytes[p * 3] = colour.blue;
      bytes[p * 3 + 1] = colour.green;
      bytes[p * 3 + 2] = colour.red;
    }
  };
}

// The mean of each of the three bytes of a picture's pixels.
Colour MeanColour(const std::vector<uint8_t>& picture) {
  // The picture must hold at least one whole pixel, since the pixel count divides the sums.
  double sums[3] = {0, 0, 0};
  for (size_t k = 0; k < picture.size(); ++k) sums[k % 3] += picture[k];
  const double pixels = double(picture.size() / 3);
  // Rounding to the nearest value keeps the mean from leaning low: 119.6 becomes 120, where a
  // plain cast would give 119.
  return {uint8_t(std::lround(sums[0] / pixels)), uint8_t(std::lround(sums[1] / pixels)),
          uint8_t(std::lround(sums[2] / pixels))};
}

// Lossy coding shifts colours by a few levels, hence the tolerance. EXPECT rather than ASSERT lets
// one wrong colour report all its bytes.
void ExpectCloseTo(const Colour& got, const Colour& want, int tolerance, const std::string& what) {
  EXPECT_NEAR(got.blue, want.blue, tolerance) << what;
  EXPECT_NEAR(got.green, want.green, tolerance) << what;
  EXPECT_NEAR(got.red, want.red, tolerance) << what;
}

// Channel 0 is a sine of 440 Hz and channel 1 one of 550 Hz, provided the job runs at 48 kHz, the
// rate fixed in the formula. The value depends on the sample's position alone, so blocks asked for
// one after another join without a jump. The peak of 8000 stays well inside 16 bits.
int16_t Tone(int64_t sampleFrame, int32_t channel) {
  return int16_t(8000.0 * std::sin(double(sampleFrame) * (440.0 + 110.0 * channel) * 2.0 * M_PI / 48000.0));
}

class ExportEndToEnd : public FreshStateTest {
 protected:
  void SetUp() override { folder = scratch.Path(); }

  // The job borrows a pointer into the local string, so savePath is valid only until this returns.
  // Running the same host again has to go through here again.
  bool Export(FakeHost& host, const std::filesystem::path& file) {
    const std::u16string wide = standin::FromUtf8(file.string());
    host.job.savePath = wide.c_str();
    return RunExport(&host.job);
  }

  ScratchFolder scratch;
  std::filesystem::path folder;
};

// Where the sound of this process's writer ends after `seconds` of it: a file without edit
// lists (the Windows writer's) carries the AAC encoder's priming, one frame of 1024
// samples at 48 kHz, as sound before it.
double SoundEnd(double seconds) {
  // 1024 samples at 48 kHz last 213,333 units, so this holds for 48 kHz sound only. For 8 frames
  // at 30 a second the end is about 2,666,667 with edit lists and 2,880,000 without.
  const double priming = standin::CurrentWriterRules().editLists ? 0.0 : 1024.0 * kSecond / 48000;
  return seconds * kSecond + priming;
}

// Times of a stream step by `step` 100-ns units, give or take the rounding of the
// file's time base. A picture track is timed in frames of its rate, so its step is the
// exact frame (1e7 / 30 at 30 fps), not the plug-in's whole 100-ns units.
void ExpectEvenSteps(const std::vector<int64_t>& times, double step, const std::string& what) {
  // The first time has to be about 0. The tolerance does not grow with k, so even a small error in
  // the step adds up and fails in a long stream. An empty list passes, and the ASSERT leaves this
  // helper but not the calling test, which is why callers check the number of samples themselves.
  for (size_t k = 0; k < times.size(); ++k)
    ASSERT_NEAR(double(times[k]), double(k) * step, 2.0) << what << " sample " << k;
}

TEST_F(ExportEndToEnd, DefaultSettingsOnAWholeRate) {
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 45, 48000, 2);
  host.sound = Tone;
  const auto file = folder / "default.mp4";
  ASSERT_TRUE(Export(host, file));
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  ASSERT_TRUE(mp4.opened);
  EXPECT_EQ(mp4.videoStreams, 1);
  EXPECT_EQ(mp4.audioStreams, 1);
  EXPECT_EQ(mp4.video.codec, "h264");
  EXPECT_EQ(mp4.video.profile, 100);
  EXPECT_EQ(mp4.video.width, 64);
  EXPECT_EQ(mp4.video.height, 48);
  EXPECT_NEAR(mp4.video.frameRate, 30.0, 1e-4);
  EXPECT_EQ(mp4.video.times.size(), 45u);
  ExpectEvenSteps(mp4.video.times, kSecond / 30.0, "video");
  EXPECT_EQ(mp4.audio.codec, "aac");
  EXPECT_EQ(mp4.audio.sampleRate, 48000);
  EXPECT_EQ(mp4.audio.channels, 2);
  EXPECT_NEAR(double(mp4.audio.end), 1.5 * kSecond, 1024.0 * kSecond / 48000);
}

TEST_F(ExportEndToEnd, CustomRateBlendsTheFramesBetween) {
  ExportSettings.VideoQuality = 100;
  ExportSettings.UseCustomFPS = true;
  ExportSettings.OutputFPS = 60;
  EventLog log;
  FakeHost host(log, 320, 240, 30, 1, 30, 48000, 2);
  const Colour red{30, 40, 200};
  const Colour blue{210, 60, 20};
  PaintFlat(host, [&](int32_t frame) { return frame % 2 == 0 ? red : blue; });
  const auto file = folder / "sixty.mp4";
  ASSERT_TRUE(Export(host, file));
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  EXPECT_NEAR(mp4.video.frameRate, 60.0, 1e-3);
  EXPECT_EQ(mp4.video.times.size(), 60u);
  ExpectEvenSteps(mp4.video.times, kSecond / 60.0, "video");
  const auto pictures = mp4_probe::DecodePictures(file.string(), 4);
  ASSERT_EQ(pictures.size(), 4u);
  ExpectCloseTo(MeanColour(pictures[0]), red, 4, "output frame 0");
  ExpectCloseTo(MeanColour(pictures[1]), Colour{120, 50, 110}, 6, "output frame 1, the mix");
  ExpectCloseTo(MeanColour(pictures[2]), blue, 4, "output frame 2");
}

// 29.97 frames per second: the picture keeps pace with the sound for a whole minute.
TEST_F(ExportEndToEnd, FractionalRateKeepsItsExactRate) {
  EventLog log;
  FakeHost host(log, 64, 48, 30000, 1001, 1798, 48000, 2);
  host.sound = Tone;
  const auto file = folder / "ntsc.mp4";
  ASSERT_TRUE(Export(host, file));
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  // The file is timed in frames of 1001/30000 s: the plug-in's 333,667 units a frame
  // never add up to a drift.
  EXPECT_NEAR(mp4.video.frameRate, 30000.0 / 1001.0, 1e-4);
  ASSERT_EQ(mp4.video.times.size(), 1798u);
  ExpectEvenSteps(mp4.video.times, kSecond * 1001.0 / 30000.0, "video");
  EXPECT_NEAR(double(mp4.video.end), 1798.0 * kSecond * 1001.0 / 30000.0, 2.0);
  EXPECT_NEAR(double(mp4.audio.end), double(mp4.video.end), 333667.0);
}

TEST_F(ExportEndToEnd, AMissingFrameLeavesOneSampleOutAndMovesTheRestUp) {
  ExportSettings.VideoQuality = 100;
  EventLog log;
  FakeHost host(log, 320, 240, 30, 1, 8, 48000, 2);
  PaintFlat(host, [](int32_t frame) { return Colour{uint8_t(30 * frame), 128, uint8_t(220 - 25 * frame)}; });
  host.missingFrames = {3};
  const auto file = folder / "gap.mp4";
  ASSERT_TRUE(Export(host, file));
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  ASSERT_EQ(mp4.video.times.size(), 7u);
  ExpectEvenSteps(mp4.video.times, kSecond / 30.0, "video");
  EXPECT_NEAR(double(mp4.audio.end), SoundEnd(8.0 / 30), 1024.0 * kSecond / 48000);
  const auto pictures = mp4_probe::DecodePictures(file.string(), 5);
  ASSERT_EQ(pictures.size(), 5u);
  ExpectCloseTo(MeanColour(pictures[3]), Colour{120, 128, 120}, 4, "picture 3 shows source frame 4");
}

// Stopped before the first frame, the export leaves no file at all.
TEST_F(ExportEndToEnd, AnAbortedExportIsAPlayableFileOfWhatWasWritten) {
  for (int32_t abortAt : {0, 4}) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 30, 48000, 2);
    host.abortAtCall = abortAt;
    const auto file = folder / ("abort" + std::to_string(abortAt) + ".mp4");
    ASSERT_TRUE(Export(host, file));
    if (abortAt == 0) {
      EXPECT_FALSE(std::filesystem::exists(file));
      continue;
    }
    const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
    ASSERT_TRUE(mp4.opened) << abortAt;
    EXPECT_EQ(mp4.video.times.size(), size_t(abortAt));
    EXPECT_EQ(mp4_probe::DecodePictures(file.string(), 30).size(), size_t(abortAt));
    EXPECT_NEAR(double(mp4.audio.end), SoundEnd(abortAt / 30.0), 1024.0 * kSecond / 48000) << abortAt;
  }
}

// A file without picture or sound is no export: none is made.
TEST_F(ExportEndToEnd, NoOutputFramesMakeNoFile) {
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 0, 48000, 2);
  const auto file = folder / "empty.mp4";
  ASSERT_TRUE(Export(host, file));
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(ExportEndToEnd, AJapaneseSavePath) {
  // Both the folder and the file name lie outside ASCII, so the path has to survive the conversion
  // to UTF-16 in Export and the way back to the file system. The sound here is mono at 44.1 kHz,
  // unlike the stereo 48 kHz of the neighbouring tests.
  std::filesystem::create_directory(folder / "書き出し");
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 10, 44100, 1);
  const auto file = folder / "書き出し" / "ぽむなの動画.mp4";
  ASSERT_TRUE(Export(host, file));
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  ASSERT_TRUE(mp4.opened);
  EXPECT_EQ(mp4.video.times.size(), 10u);
  EXPECT_EQ(mp4.audio.sampleRate, 44100);
  EXPECT_EQ(mp4.audio.channels, 1);
}

TEST_F(ExportEndToEnd, AFolderThatIsNotThereFailsQuietly) {
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 10, 48000, 2);
  const auto file = folder / "無い" / "out.mp4";
  EXPECT_FALSE(Export(host, file));
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  // Media Foundation had already started when the writer could not be made, so the start still has
  // to be balanced by one shutdown.
  EXPECT_EQ(control::CallCount("MFShutdown"), 1);
  EXPECT_TRUE(log.empty());
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Each of the six bitrates reaches the file at 48 kHz. The two channels carry independent
// noise, which needs every bit asked for (AAC codes identical channels in far fewer).
TEST_F(ExportEndToEnd, EveryAudioBitrateChoiceReachesTheFile) {
  for (const AudioBitrateChoice& choice : AudioBitrateChoices) {
    SCOPED_TRACE(choice.value);
    // The rates this personality's encoder refuses end with the set-up message (below).
    if (standin::AacByteRateRefusal(uint64_t(choice.value) * 125, 2, standin::CurrentWriterRules())) continue;
    ExportSettings.AudioBitrate = choice.value;
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 90, 48000, 2);
    // The noise is a hash of the interleaved sample number, so frame 5 of channel 1 hashes 11. It
    // keeps no state: the same sample has the same value however the export splits its requests.
    // The remainder lies in 0 to 20000, and taking off 10000 centres it on zero.
    host.sound = [](int64_t sampleFrame, int32_t channel) {
      uint32_t seed = uint32_t(sampleFrame * 2 + channel) * 2654435761u;
      seed ^= seed >> 15;
      seed *= 2246822519u;
      seed ^= seed >> 13;
      return int16_t(int32_t(seed % 20001u) - 10000);
    };
    const auto file = folder / "bitrate.mp4";
    ASSERT_TRUE(Export(host, file));
    const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
    // The bitrate below divides by this duration, so an empty sound stream has to stop the test
    // here.
    ASSERT_GT(mp4.audio.end, 0);
    const double bitsPerSecond = double(mp4.audio.bytes) * 8.0 / (double(mp4.audio.end) / kSecond);
    // The choice is in thousands of bits a second, so the tolerance is 10%: 128 must land between
    // 115,200 and 140,800.
    EXPECT_NEAR(bitsPerSecond, choice.value * 1000.0, choice.value * 100.0);
  }
}

// What a Windows user gets for a job Windows' encoders do not take: the set-up message,
// before any frame is asked for, and the writer says on its trace which limit it was.
TEST_F(ExportEndToEnd, UnderWindowsAJobItsEncodersRefuseEndsWithTheSetUpMessage) {
  control::SetWriterPersonality(standin::WriterPersonality::kWindows);
  struct Row {
    const char* what;
    int32_t width, height, rate, audioRate, channels, audioBitrate, quality;
    const char* cause;
  };
  // The causes follow from the row's numbers. 256 kbps is 256 * 125 = 32,000 bytes a second.
  // 4096x2320 is 256 * 145 = 37,120 macroblocks, and 3840x2160 is 240 * 135 = 32,400, which at 120
  // frames a second makes 3,888,000.
  const Row rows[] = {
      {"AAC at 256 kbps", 64, 48, 30, 48000, 2, 256, 60, "AAC byte rate 32000 refused"},
      {"AAC at 320 kbps", 64, 48, 30, 48000, 2, 320, 60, "AAC byte rate 40000 refused"},
      {"22,050 Hz", 64, 48, 30, 22050, 2, 128, 60, "AAC sample rate 22050 Hz refused"},
      {"three channels", 64, 48, 30, 48000, 3, 128, 60, "AAC with 3 channels refused"},
      {"four channels", 64, 48, 30, 48000, 4, 128, 60, "AAC with 4 channels refused"},
      {"five channels", 64, 48, 30, 48000, 5, 128, 60, "AAC with 5 channels refused"},
      {"eight channels", 64, 48, 30, 48000, 8, 128, 60, "AAC with 8 channels refused"},
      {"six channels at a stereo byte rate", 64, 48, 30, 48000, 6, 128, 60, "AAC byte rate 16000 refused"},
      {"a video bitrate of 0", 2, 2, 30, 48000, 2, 128, 1, "H.264 bitrate 0 bit/s refused"},
      {"a frame past level 5.2", 4096, 2320, 30, 48000, 2, 128, 60, "37120 macroblocks of 16x16"},
      {"a macroblock rate past level 5.2", 3840, 2160, 120, 48000, 2, 128, 60, "3888000 macroblocks a second"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ExportSettings.AudioBitrate = row.audioBitrate;
    ExportSettings.VideoQuality = row.quality;
    EventLog log;
    FakeHost host(log, row.width, row.height, row.rate, 1, 3, row.audioRate, row.channels);
    // Lines left by the row before are thrown away, so that the cause found below can only come
    // from this export.
    control::TakeTraceLines();
    EXPECT_FALSE(Export(host, folder / "refused.mp4"));
    const auto boxes = control::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_NE(boxes[0].text.find(u"非対応の設定の組み合わせです"), std::u16string::npos);
    const std::vector<std::string> lines = control::TakeTraceLines();
    const bool said = std::any_of(lines.begin(), lines.end(), [&](const std::string& line) {
      return line.rfind("IMFSinkWriter::SetInputMediaType: ", 0) == 0 && line.find(row.cause) != std::string::npos;
    });
    EXPECT_TRUE(said) << ::testing::PrintToString(lines);
    EXPECT_TRUE(log.empty());
  }
}

// Windows' in-box encoder writes no B-frames and codes with CAVLC; libx264 left to itself
// may reorder pictures and codes with CABAC. Read from the stream's parameter sets.
TEST_F(ExportEndToEnd, EachPersonalityCodesAsItsPlatformsEncoder) {
  struct Row {
    standin::WriterPersonality personality;
    bool reorders;
    int cabac;
  };
  for (const Row& row :
       {Row{standin::WriterPersonality::kFfmpeg, true, 1}, Row{standin::WriterPersonality::kWindows, false, 0}}) {
    SCOPED_TRACE(row.cabac);
    control::SetWriterPersonality(row.personality);
    EventLog log;
    FakeHost host(log, 160, 96, 30, 1, 30, 48000, 2);
    const auto file = folder / "coded.mp4";
    ASSERT_TRUE(Export(host, file));
    const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
    ASSERT_EQ(mp4.video.times.size(), 30u);
    // Only whether pictures are reordered is compared, because the depth itself is the encoder's
    // choice.
    EXPECT_EQ(mp4.video.reorderDepth > 0, row.reorders) << mp4.video.reorderDepth;
    EXPECT_EQ(mp4.video.cabac, row.cabac);
  }
}

// Quality mode has no lower limit: 64x36 at quality 20 asks for about 800 bit/s, which the
// writer raises to the encoder's least and says so, and the export runs.
TEST_F(ExportEndToEnd, AQualityBitrateBelowTheEncodersLeastStillExports) {
  ExportSettings.VideoQuality = 20;
  EventLog log;
  FakeHost host(log, 64, 36, 30, 1, 30, 48000, 2);
  control::TakeTraceLines();
  const auto file = folder / "tiny.mp4";
  ASSERT_TRUE(Export(host, file));
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  const std::vector<std::string> lines = control::TakeTraceLines();
  // The raised bitrate has to be the one thing the writer reports, so a second line of any kind
  // fails the test.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("H.264 bitrate 795 bit/s raised to 1000 bit/s"), std::string::npos) << lines[0];
  EXPECT_EQ(mp4_probe::DecodePictures(file.string(), 30).size(), 30u);
}

// At 30 to 60 fps every other output frame is the plug-in's blend of two source frames at
// one half. The FFmpeg writer hands the encoder that frame as the exact mean of its two
// neighbours' YUV, which the encoder predicts from them; the Windows writer converts the
// blend as the in-box encoder would, which leaves samples a level off the mean.
TEST_F(ExportEndToEnd, AHalfwayFrameIsTheMeanOfItsNeighboursYuv) {
  ExportSettings.UseCustomFPS = true;
  ExportSettings.OutputFPS = 60;
  EventLog log;
  FakeHost host(log, 96, 64, 30, 1, 4, 48000, 2);
  host.paint = [](int32_t frame, uint8_t* bytes) {
    for (size_t k = 0; k < size_t(96) * 64 * 3; ++k) bytes[k] = uint8_t(k * (7 + frame) + 31 * frame * (k % 3));
  };
  control::KeepEncoderPictures(true);
  ASSERT_TRUE(Export(host, folder / "halfway.mp4"));
  const std::vector<control::EncoderPicture> pictures = control::TakeEncoderPictures();
  ASSERT_EQ(pictures.size(), 8u);
  const bool averaged = standin::CurrentWriterRules().halfBlendsAveragedInYuv;
  for (const size_t middle : {size_t{1}, size_t{3}, size_t{5}}) {
    const std::vector<uint8_t>&before = pictures[middle - 1].samples, &after = pictures[middle + 1].samples;
    std::vector<uint8_t> mean(before.size());
    for (size_t k = 0; k < mean.size(); ++k) mean[k] = uint8_t((before[k] + after[k] + 1) >> 1);
    EXPECT_EQ(pictures[middle].samples == mean, averaged) << "output frame " << middle;
  }
}

// A moving, textured picture with sound: the file comes out within 1% under and 2% over
// the size asked for, short or long, small or large (libx264's frame threads move where it
// lands: 100.4 to 100.5% on 15 cores, 101.0% on two). With grain that changes every frame,
// far harder than the encoder's first guess, a short file may come out smaller but never
// more than 2% over: the size asked is a limit. The Windows personality's average, like the in-box
// encoder's, is held only loosely: 7% and 12% over on 10 s and 4 s, and more with grain.
TEST_F(ExportEndToEnd, TargetSizeModeHitsTheSize) {
  struct Job {
    int32_t width, height, seconds;
    double megabytes;
    bool grain;
  };
  for (const Job job : {Job{320, 240, 60, 8.0, false}, Job{640, 360, 10, 3.0, false}, Job{480, 270, 30, 3.0, false},
                        Job{640, 360, 2, 0.5, true}}) {
    const std::string name = std::to_string(job.width) + "x" + std::to_string(job.height) + ", " +
                             std::to_string(job.seconds) + " s, " + std::to_string(job.megabytes) + " MB";
    SCOPED_TRACE(name);
    ExportSettings.UseTargetSize = true;
    ExportSettings.TargetSizeMB = job.megabytes;
    EventLog log;
    FakeHost host(log, job.width, job.height, 30, 1, job.seconds * 30, 48000, 2);
    host.sound = Tone;
    const int32_t textureWidth = 2 * job.width, textureHeight = 2 * job.height;
    std::vector<uint8_t> texture(size_t(textureWidth) * size_t(textureHeight));
    uint32_t seed = 12345;
    for (uint8_t& texel : texture) {
      seed = seed * 1664525u + 1013904223u;
      texel = uint8_t(seed >> 24);
    }
    host.paint = [&](int32_t frame, uint8_t* bytes) {
      uint32_t grainSeed = uint32_t(frame) * 2654435761u;
      for (int32_t y = 0; y < job.height; ++y)
        for (int32_t x = 0; x < job.width; ++x) {
          const uint8_t texel = texture[size_t((y + frame) % textureHeight) * size_t(textureWidth) +
                                        size_t((x + 3 * frame) % textureWidth)];
          grainSeed = grainSeed * 1664525u + 1013904223u;
          const int grain = job.grain ? int(grainSeed >> 27) - 16 : 0;
          uint8_t* pixel = bytes + (size_t(y) * size_t(job.width) + size_t(x)) * 3;
          pixel[0] = uint8_t(std::clamp(texel + grain, 0, 255));
          pixel[1] = uint8_t(std::clamp(((texel + x + frame) & 0xff) + grain, 0, 255));
          pixel[2] = uint8_t(std::clamp(((255 - texel + y) & 0xff) + grain, 0, 255));
        }
    };
    const auto file = folder / "sized.mp4";
    ASSERT_TRUE(Export(host, file));
    const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
    const double target = job.megabytes * 1024 * 1024;
    const bool heldClose = standin::CurrentWriterRules().rateControl == standin::RateControl::kAverageHeldClose;
    if (!heldClose && job.grain) continue;
    EXPECT_LE(double(mp4.size), target * (heldClose ? 1.02 : 1.15))
        << "video " << mp4.video.bytes << ", audio " << mp4.audio.bytes;
    if (!job.grain) {
      EXPECT_GE(double(mp4.size), target * (heldClose ? 0.99 : 0.85))
          << "video " << mp4.video.bytes << ", audio " << mp4.audio.bytes;
    }
  }
}

}  // namespace
