// The writer's output read back through libavformat and libavcodec.
#include <gtest/gtest.h>

#include <cmath>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/pixfmt.h>
}

#include "tests/platform/mf/media_test_support.h"

namespace {

using namespace media_test;

class SinkWriterEncode : public MediaTest {};

constexpr LONGLONG kStep30 = 333'333;  // 100-ns units per frame at 30 fps, truncated

TEST_F(SinkWriterEncode, StreamsFramesTimesAndToneReadBackAsWritten) {
  const std::string path = TempPath("round_trip.mp4");
  const VideoSpec video{.width = 320, .height = 240};
  const AudioSpec audio{.rate = 48'000, .channels = 2, .aacBytesPerSecond = 16'000};
  {
    OpenWriter open = BeginWriter(path, &video, &audio);
    ASSERT_TRUE(open.writer.get());
    // Slices of uneven length, so the writer has to re-cut them into encoder frames.
    const int sliceLengths[] = {1600, 1000, 2201, 37, 1600};
    // Sample frames written so far. One round of the five slices is 6,438, so twelve rounds make
    // 77,256, or 1.6095 s: the sound ends before the two seconds of pictures do.
    int64_t audioAt = 0;
    for (int frame = 0; frame < 60; ++frame) {
      const auto picture = MovingPattern(video.width, video.height, frame);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), frame * kStep30, kStep30),
                S_OK);
      const int count = sliceLengths[frame % 5];
      const auto tone = Tone(48'000, 2, audioAt, count, 440.0);
      // Each time is worked out from the running total, not by adding up rounded durations, so
      // truncation never accumulates. Multiplying before dividing keeps the fraction: after the
      // first slice, 1600 * 10,000,000 / 48,000 = 333,333. The byte count is twice tone.size(), as
      // the samples are 16 bits wide.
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
    // The tolerance also admits a rate worked out from the truncated step: 10,000,000 / 333,333 =
    // 30.00003.
    EXPECT_NEAR(file.frameRate, 30.0, 0.001);
    ASSERT_EQ(file.pictures.size(), 60u);
    ASSERT_EQ(file.videoPts.size(), 60u);
    for (size_t k = 0; k < 60; ++k) {
      // Ticks times the time base give seconds, and 1e7 turns those into 100-ns units. The match
      // is exact, so the file needs a fine enough time base: at 1/90,000 frame 2 would come back
      // as 666,667 instead of 666,666.
      EXPECT_EQ(std::llround(double(file.videoPts[k]) * file.videoTimeBase * 1e7), LONGLONG(k) * kStep30) << k;
      // Each duration but the last is fixed by the next frame's time. The last has no successor
      // and may be off by 10,000 units, which is one millisecond.
      EXPECT_NEAR(double(file.videoDurations[k]) * file.videoTimeBase * 1e7, double(kStep30), k < 59 ? 0.5 : 10'000.0)
          << k;
    }
    EXPECT_EQ(file.sampleRate, 48'000);
    EXPECT_EQ(file.channels, 2);
    EXPECT_EQ(file.audioProfile, 2);
    // The encoder works in blocks of 1024 samples, so the length may differ from 1.6095 s by one
    // block, about 21 ms.
    EXPECT_NEAR(file.audioSeconds, double(audioAt) / 48'000, 1024.0 / 48'000);
    // The RMS of a sine is its peak divided by the square root of two: 12000 / 32768 / 1.414 =
    // 0.259 of full scale.
    EXPECT_NEAR(file.audioRms, 12000.0 / 32768.0 / std::sqrt(2.0), 0.02);
  }
}

TEST_F(SinkWriterEncode, GapsStayGapsAtAFractionalRate) {
  const std::string path = TempPath("gaps.mp4");
  const VideoSpec video{.width = 160, .height = 120, .rateNumerator = 30'000, .rateDenominator = 1'001};
  // 10,000,000 * 1001 / 30,000 = 333,666.67, rounded up.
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
      // Frame 19 lasts 3 * 333,667 = 1,001,001 units. No later frame can show how long it stays,
      // so only the duration given here can.
      const LONGLONG duration = k == 19 ? 3 * kStep : kStep;
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep, duration), S_OK);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  ASSERT_EQ(file.videoPts.size(), frames.size());
  for (size_t i = 0; i < frames.size(); ++i) {
    // Times follow the frame number, not the position in the file: entry 10 is frame 13, at 13 *
    // 333,667 = 4,337,671.
    EXPECT_EQ(std::llround(double(file.videoPts[i]) * file.videoTimeBase * 1e7), frames[i] * kStep) << i;
    // Frame 9 was written with a duration of one step, but the next frame is 13, so it has to read
    // back as four steps, 1,334,668.
    const LONGLONG expected = i + 1 < frames.size() ? (frames[i + 1] - frames[i]) * kStep : 3 * kStep;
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
      // 22,050 samples at 44,100 Hz last 0.5 s, the 5,000,000 units given below. The first tone
      // therefore ends at 5,000,000 and the second starts at 10,000,000, with half a second
      // missing between them.
      const auto tone = Tone(44'100, 1, 0, 22'050, 1000.0);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.audio, tone.data(), tone.size() * 2, start, 5'000'000), S_OK);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  // Were the gap dropped, the two tones would join up and the file would last 1.0 s. The tolerance
  // is one block of 1024 samples, about 23 ms.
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
    for (int k = 0; k < kFrames; ++k) {
      const auto picture = MovingPattern(video.width, video.height, k);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep30, kStep30), S_OK);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
  }
  const ReadBack file = ReadMp4(path, false);
  ASSERT_EQ(file.videoPts.size(), size_t(kFrames));
  // 300 * 333,333 / 1e7 = 9.99999 s.
  const double seconds = kFrames * kStep30 / 1e7;
  // Within a tenth of the bitrate asked for, which allows roughly 1.125 to 1.375 million bytes
  // over the ten seconds.
  EXPECT_NEAR(double(file.videoBytes) * 8 / seconds, 1e6, 1e5);
  // Frame 0 is one keyframe, and ten seconds with at most five between keyframes need at least one
  // more. The exact number is left to the encoder.
  EXPECT_GE(file.keyframes, 2);
  EXPECT_LE(double(file.longestKeyframeGapTicks) * file.videoTimeBase, 5.001);  // the file ends to a millisecond
}

}  // namespace
