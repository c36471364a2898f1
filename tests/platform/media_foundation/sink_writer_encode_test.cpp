// The writer's output read back through libavformat and libavcodec.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "platform/testing/trace_capture.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;

class SinkWriterEncode : public MediaTest {};

constexpr LONGLONG kStep30 = 333'333;  // 100-ns units per frame at 30 fps, truncated

// What a command-line tool printed on standard output; the paths are this test's own.
std::string ToolOutput(const std::string& command) {
  std::string output;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char chunk[256];
    for (size_t got; (got = fread(chunk, 1, sizeof chunk, pipe)) > 0;) output.append(chunk, got);
    pclose(pipe);
  }
  return output;
}

// The 16 bytes of the file's pasp box (size, type, horizontal and vertical spacing), or
// nothing when it has none.
std::string PaspBox(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t at = bytes.find("pasp");
  return at == std::string::npos || at < 4 ? std::string() : bytes.substr(at - 4, 16);
}

void WriteFrames(IMFSinkWriter* writer, DWORD stream, const VideoSpec& video, int count) {
  const LONGLONG step = LONGLONG{10'000'000} * video.rateDenominator / video.rateNumerator;
  for (int k = 0; k < count; ++k) {
    const auto picture = MovingPattern(video.width, video.height, k);
    ASSERT_EQ(WriteBytes(writer, stream, picture.data(), picture.size(), k * step, step), S_OK);
  }
}

TEST_F(SinkWriterEncode, StreamsFramesTimesAndToneReadBackAsWritten) {
  const std::string path = TempPath("round_trip.mp4");
  const VideoSpec video{.width = 320, .height = 240};
  const AudioSpec audio{.rate = 48'000, .channels = 2, .aacBytesPerSecond = 16'000};
  {
    OpenWriter open = BeginWriter(path, &video, &audio);
    ASSERT_TRUE(open.writer.get());
    // Slices of uneven length, so the writer has to re-cut them into encoder frames.
    const int sliceLengths[] = {1600, 1000, 2201, 37, 1600};
    int64_t audioAt = 0;
    for (int frame = 0; frame < 60; ++frame) {
      const auto picture = MovingPattern(video.width, video.height, frame);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), frame * kStep30, kStep30),
                S_OK);
      const int count = sliceLengths[frame % 5];
      const auto tone = Tone(48'000, 2, audioAt, count, 440.0);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.audio, tone.data(), tone.size() * 2, audioAt * 10'000'000 / 48'000,
                           int64_t{count} * 10'000'000 / 48'000),
                S_OK);
      audioAt += count;
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
    const ReadBack file = ReadMp4(path, true);
    EXPECT_EQ(file.streams, 2);
    EXPECT_EQ(file.profile, 100);
    EXPECT_EQ(file.width, 320);
    EXPECT_EQ(file.height, 240);
    EXPECT_NEAR(file.frameRate, 30.0, 0.001);
    ASSERT_EQ(file.pictures.size(), 60u);
    ASSERT_EQ(file.videoPts.size(), 60u);
    for (size_t k = 0; k < 60; ++k) {
      // Timed in frames of the type's 30 fps, not in the 100-ns units written.
      EXPECT_EQ(std::llround(double(file.videoPts[k]) * file.videoTimeBase * 1e7), std::llround(double(k) * 1e7 / 30))
          << k;
      EXPECT_NEAR(double(file.videoDurations[k]) * file.videoTimeBase * 1e7, double(kStep30), k < 59 ? 0.5 : 10'000.0)
          << k;
    }
    EXPECT_EQ(file.sampleRate, 48'000);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.audioProfile, 2);
    EXPECT_NEAR(file.audioSeconds, double(audioAt) / 48'000, 1024.0 / 48'000);
    EXPECT_NEAR(file.audioRms, 12000.0 / 32768.0 / std::sqrt(2.0), 0.02);
  }
}

TEST_F(SinkWriterEncode, GapsStayGapsAtAFractionalRate) {
  const std::string path = TempPath("gaps.mp4");
  const VideoSpec video{.width = 160, .height = 120, .rateNumerator = 30'000, .rateDenominator = 1'001};
  constexpr LONGLONG kStep = 333'667;
  // Frames 0-9, then 13-19, the last one longer: a player shows each frame until the
  // next one's time, the last one for as long as it was given.
  std::vector<int> frames;
  for (int k = 0; k < 20; ++k)
    if (k < 10 || k > 12) frames.push_back(k);
  {
    OpenWriter open = BeginWriter(path, &video, nullptr);
    for (int k : frames) {
      const auto picture = MovingPattern(video.width, video.height, k);
      const LONGLONG duration = k == 19 ? 3 * kStep : kStep;
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep, duration), S_OK);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  ASSERT_EQ(file.videoPts.size(), frames.size());
  // The file counts frames of 1001/30000 s: each sample on the frame of its time.
  const double frame = 1e7 * 1'001 / 30'000;
  for (size_t i = 0; i < frames.size(); ++i) {
    EXPECT_NEAR(double(file.videoPts[i]) * file.videoTimeBase * 1e7, frames[i] * frame, 0.5) << i;
    const double expected = i + 1 < frames.size() ? (frames[i + 1] - frames[i]) * frame : 3 * frame;
    EXPECT_NEAR(double(file.videoDurations[i]) * file.videoTimeBase * 1e7, double(expected),
                i + 1 < frames.size() ? 0.5 : 10'000.0)
        << i;
  }
}

TEST_F(SinkWriterEncode, AGapInTheAudioIsKeptAsSilence) {
  const std::string path = TempPath("audio_gap.mp4");
  const AudioSpec audio{.rate = 44'100, .channels = 1, .aacBytesPerSecond = 12'000};
  {
    OpenWriter open = BeginWriter(path, nullptr, &audio);
    // Half a second of tone at 0 s and another at 1 s.
    for (const LONGLONG start : {LONGLONG{0}, LONGLONG{10'000'000}}) {
      const auto tone = Tone(44'100, 1, 0, 22'050, 1000.0);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.audio, tone.data(), tone.size() * 2, start, 5'000'000), S_OK);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  EXPECT_NEAR(file.audioSeconds, 1.5, 1024.0 / 44'100);
  // A second of tone over one and a half: the rest is silence.
  EXPECT_NEAR(file.audioRms, 12000.0 / 32768.0 / std::sqrt(2.0) * std::sqrt(1.0 / 1.5), 0.02);
}

TEST_F(SinkWriterEncode, TenSecondsKeepTheAverageBitrateAndAKeyframeEveryFiveSeconds) {
  const std::string path = TempPath("bitrate.mp4");
  const VideoSpec video{.width = 640, .height = 360, .bitrate = 1'000'000};
  constexpr int kFrames = 300;
  {
    OpenWriter open = BeginWriter(path, &video, nullptr);
    WriteFrames(open.writer.get(), open.video, video, kFrames);
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  ASSERT_EQ(file.videoPts.size(), size_t(kFrames));
  const double seconds = kFrames * kStep30 / 1e7;
  EXPECT_NEAR(double(file.videoBytes) * 8 / seconds, 1e6, 1e5);
  EXPECT_GE(file.keyframes, 2);
  EXPECT_LE(double(file.longestKeyframeGapTicks) * file.videoTimeBase, 5.001);  // the file ends to a millisecond
}

// A picture that needs fewer bits than the bitrate takes fewer: the file holds picture
// only, no filler units (nal_unit_type 12), and never much more than was asked.
TEST_F(SinkWriterEncode, AnEasyPictureTakesNoMoreThanItNeedsAndNoFiller) {
  const std::string path = TempPath("easy.mp4");
  const VideoSpec video{.width = 320, .height = 240, .bitrate = 2'000'000};
  constexpr int kFrames = 90;
  {
    OpenWriter open = BeginWriter(path, &video, nullptr);
    WriteFrames(open.writer.get(), open.video, video, kFrames);
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  constexpr int kSlice = 1, kIdrSlice = 5, kFiller = 12;
  EXPECT_EQ(file.nalBytes.count(kFiller), 0u) << file.nalBytes.at(kFiller) << " of " << file.videoBytes << " bytes";
  const auto bytesOf = [&](int type) { return file.nalBytes.count(type) ? file.nalBytes.at(type) : 0; };
  EXPECT_GT(bytesOf(kSlice) + bytesOf(kIdrSlice), file.videoBytes * 9 / 10);
  EXPECT_LE(double(file.videoBytes) * 8 / (kFrames * kStep30 / 1e7), video.bitrate * 1.03);
}

// A raw H.264 stream copied out of the file reads at the file's rate: the stream's own
// timing says it, not only the MP4 track. The track says its pixels are square.
TEST_F(SinkWriterEncode, TheStreamCarriesItsFrameRateAndSquarePixels) {
  for (const auto& [numerator, denominator] : {std::pair{30u, 1u}, {30'000u, 1'001u}, {60u, 1u}}) {
    const std::string rate = std::to_string(numerator) + "/" + std::to_string(denominator);
    SCOPED_TRACE(rate);
    const std::string path = TempPath("timing.mp4"), raw = TempPath("timing.h264");
    const VideoSpec video{.width = 64, .height = 36, .rateNumerator = numerator, .rateDenominator = denominator};
    {
      OpenWriter open = BeginWriter(path, &video, nullptr);
      ASSERT_TRUE(open.writer.get());
      WriteFrames(open.writer.get(), open.video, video, 10);
      ASSERT_EQ(open.writer->Finalize(), S_OK);
    }
    ToolOutput("ffmpeg -v error -y -i '" + path + "' -map 0:v -c copy -f h264 '" + raw + "' 2>/dev/null");
    const std::string probed =
        ToolOutput("ffprobe -v error -show_entries stream=r_frame_rate,sample_aspect_ratio -of default=nw=1 '" + raw +
                   "' 2>/dev/null");
    EXPECT_NE(probed.find("r_frame_rate=" + rate + "\n"), std::string::npos) << probed;
    EXPECT_NE(probed.find("sample_aspect_ratio=1:1\n"), std::string::npos) << probed;
    EXPECT_EQ(PaspBox(path), std::string("\0\0\0\x10pasp\0\0\0\x01\0\0\0\x01", 16));
  }
}

// libx264 counts whole kbit/s: a smaller bitrate is raised to one kbit/s and said, and the
// stream is written; 0 is the encoder's own default and nothing is said.
TEST_F(SinkWriterEncode, ABitrateBelowTheEncodersLeastIsRaisedAndSaid) {
  struct Row {
    UINT32 bitrate;
    const char* said;  // null: no trace line
  };
  for (const Row& row : {Row{795,
                             "IMFSinkWriter::BeginWriting: H.264 bitrate 795 bit/s raised to 1000 bit/s, the "
                             "least libx264 takes (it counts whole kbit/s)"},
                         Row{1, "bitrate 1 bit/s raised to 1000 bit/s"}, Row{0, nullptr}, Row{1000, nullptr}}) {
    SCOPED_TRACE(row.bitrate);
    const std::string path = TempPath("floor.mp4");
    const VideoSpec video{.width = 64, .height = 36, .bitrate = row.bitrate};
    standin::testing::TakeTraceLines();
    {
      OpenWriter open = BeginWriter(path, &video, nullptr);
      ASSERT_TRUE(open.writer.get());
      WriteFrames(open.writer.get(), open.video, video, 30);
      ASSERT_EQ(open.writer->Finalize(), S_OK);
    }
    const std::vector<std::string> lines = standin::testing::TakeTraceLines();
    if (row.said == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(row.said), std::string::npos) << lines[0];
    }
    EXPECT_EQ(ReadMp4(path, false).videoPts.size(), 30u);
  }
}

// FFmpeg's AAC encoder holds 6144 bits a channel in a frame of 1024 samples: at a low
// sample rate it lowers what it was asked for, and the writer says what it uses.
TEST_F(SinkWriterEncode, AacSaysTheBitrateItUsesWhenTheSampleRateCannotHoldTheAskedOne) {
  struct Row {
    AudioSpec audio;
    const char* said;  // null: no trace line
  };
  const Row rows[] = {
      {{.rate = 8'000, .channels = 2, .aacBytesPerSecond = 16'000},
       "IMFSinkWriter::BeginWriting: AAC at 8000 Hz, 2 channels: 128 kbit/s asked, the encoder holds at most 96 "
       "kbit/s at this sample rate and uses that"},
      {{.rate = 48'000, .channels = 1, .aacBytesPerSecond = 40'000},
       "1 channel: 320 kbit/s asked, the encoder holds at most 288 kbit/s"},
      {{.rate = 48'000, .channels = 2, .aacBytesPerSecond = 40'000}, nullptr},
      {{.rate = 8'000, .channels = 2, .aacBytesPerSecond = 12'000}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.audio.rate);
    standin::testing::TakeTraceLines();
    OpenWriter open = BeginWriter(TempPath("aac.mp4"), nullptr, &row.audio);
    ASSERT_TRUE(open.writer.get());
    EXPECT_EQ(open.writer->Finalize(), S_OK);
    const std::vector<std::string> lines = standin::testing::TakeTraceLines();
    if (row.said == nullptr) {
      EXPECT_TRUE(lines.empty()) << lines[0];
    } else {
      ASSERT_EQ(lines.size(), 1u);
      EXPECT_NE(lines[0].find(row.said), std::string::npos) << lines[0];
    }
  }
}

}  // namespace
