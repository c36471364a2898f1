// PCM re-cut into the AAC encoder's frames: slices of any length, silence between them
// included, come out as the same samples, one plane per channel, in whole frames and a
// last short one, scaled so that the 16-bit range spans -1 to 1.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "platform/linux/ffmpeg/pcm_framer.h"

namespace {

using standin::PcmFramer;

constexpr int kFrame = 1024;  // sample frames in an AAC frame

// A slice of sample frames handed to the framer: samples, or silence when `silence`.
struct Slice {
  int64_t frames;
  bool silence = false;
};

// Sample frame `at` of channel `channel` of the signal the slices are cut from: every
// value differs from its neighbours in time and channel, and both extremes are in it
// (-32768 must come out as -1 exactly).
int16_t SampleAt(int64_t at, int channel) {
  if (at == 0) return channel % 2 ? INT16_MAX : INT16_MIN;
  return static_cast<int16_t>((at * 37 + channel * 9'001) % 65'536 - 32'768);
}

struct Case {
  const char* what;
  int channels;
  std::vector<Slice> slices;
};

// One plane per channel of everything the framer gave, and the frame sizes it gave it in.
struct Taken {
  std::vector<std::vector<float>> planes;
  std::vector<int64_t> frames;
};

Taken CutIntoFrames(const Case& c, std::vector<std::vector<float>>* expected) {
  PcmFramer framer(c.channels);
  Taken taken{std::vector<std::vector<float>>(size_t(c.channels)), {}};
  expected->assign(size_t(c.channels), {});
  std::vector<std::vector<float>> frame(size_t(c.channels), std::vector<float>(kFrame));
  std::vector<float*> planes;
  for (auto& plane : frame) planes.push_back(plane.data());
  const auto take = [&](int64_t frames) {
    framer.Take(frames, planes.data());
    taken.frames.push_back(frames);
    for (int ch = 0; ch < c.channels; ++ch)
      taken.planes[size_t(ch)].insert(taken.planes[size_t(ch)].end(), frame[size_t(ch)].begin(),
                                      frame[size_t(ch)].begin() + frames);
  };
  int64_t at = 0;
  for (const Slice& slice : c.slices) {
    std::vector<int16_t> interleaved;
    for (int64_t k = 0; k < slice.frames; ++k, ++at)
      for (int ch = 0; ch < c.channels; ++ch) {
        const int16_t sample = slice.silence ? 0 : SampleAt(at, ch);
        interleaved.push_back(sample);
        (*expected)[size_t(ch)].push_back(float(sample) / 32'768.0f);
      }
    if (slice.silence)
      framer.AppendSilence(slice.frames);
    else
      framer.Append(interleaved.data(), slice.frames);
    EXPECT_EQ(framer.Position(), at);
    while (framer.Buffered() >= kFrame) take(kFrame);
  }
  if (framer.Buffered() > 0) take(framer.Buffered());
  EXPECT_EQ(framer.Buffered(), 0);
  return taken;
}

TEST(PcmFramer, SlicesOfAnyLengthComeOutAsTheSameSamplesInFrames) {
  const std::vector<Case> cases = {
      {"mono, one sample frame at a time", 1, std::vector<Slice>(2 * kFrame + 5, Slice{1})},
      {"stereo, slices just short of and just over a frame", 2, {{1023}, {1025}, {1}, {2047}, {3}}},
      {"stereo, frames exactly", 2, {{kFrame}, {kFrame}, {kFrame}}},
      {"stereo, several frames in one slice", 2, {{5 * kFrame + 333}}},
      {"5.1, the sample frames of 10 ms at 44.1 kHz", 6, std::vector<Slice>(12, Slice{441})},
      {"stereo, silence between slices and at the start", 2, {{700, true}, {1001}, {2500, true}, {333}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::vector<float>> expected;
    const Taken taken = CutIntoFrames(c, &expected);
    for (int ch = 0; ch < c.channels; ++ch) {
      SCOPED_TRACE("channel " + std::to_string(ch));
      ASSERT_EQ(taken.planes[size_t(ch)].size(), expected[size_t(ch)].size());
      for (size_t k = 0; k < expected[size_t(ch)].size(); ++k)
        ASSERT_EQ(taken.planes[size_t(ch)][k], expected[size_t(ch)][k]) << "sample frame " << k;
    }
    const int64_t total = int64_t(expected[0].size());
    std::vector<int64_t> frames(size_t(total / kFrame), kFrame);
    if (total % kFrame) frames.push_back(total % kFrame);
    EXPECT_EQ(taken.frames, frames);
  }
}

}  // namespace
