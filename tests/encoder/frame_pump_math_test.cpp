/*
 * Pins down the arithmetic that places output frames on the source timeline, blends and flips
 * pictures, and cuts audio into per-frame slices. Most tests run tables of hand-worked numbers;
 * others sweep many rates and compare with an independently computed value or an invariant. The
 * blend cases take their fractions from MapOutputFrame, so a change in its rounding shows up in
 * the blended bytes too. Edge cases cover empty and negative sizes, the end of the source and the
 * limits of int32.
 */
#include "encoder/frame_pump_math.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <numeric>
#include <vector>

#include "encoder/blend_frames.h"

namespace {

constexpr int32_t kMax = std::numeric_limits<int32_t>::max();

// One row: output frame i, the two rates as numerator and denominator, the number of source
// frames, and the mapping they must give.
struct MappingCase {
  const char* name;
  int32_t i;
  FrameRate source;
  FrameRate target;
  int32_t frameCount;
  FrameMapping expected;
};

// The position is i * source / target: frame 9 from 30 to 60 lies at 4.5, giving frames 4 and 5
// and fraction 0.5. Indexes are clamped to the last source frame but the fraction is not cleared:
// frame 245 lies at 122.5, and with 123 frames both indexes are 122 while the fraction stays 0.5.
// Callers must therefore compare the indexes as well as the fraction before blending.
TEST(MapOutputFrame, MapsToTheWorkedSourceFramesAndFractions) {
  const MappingCase cases[] = {
      {"24 to 30", 1, {24, 1}, {30, 1}, 100, {0, 1, static_cast<float>(24.0 / 30.0)}},
      {"30 to 90", 1, {30, 1}, {90, 1}, 100, {0, 1, static_cast<float>(30.0 / 90.0)}},
      {"30 to 60, even frame", 8, {30, 1}, {60, 1}, 100, {4, 5, 0.0f}},
      {"30 to 60, odd frame", 9, {30, 1}, {60, 1}, 100, {4, 5, 0.5f}},
      {"30 to 60, last source frame stays unmixed", 245, {30, 1}, {60, 1}, 123, {122, 122, 0.5f}},
      {"60 to 30", 7, {60, 1}, {30, 1}, 100, {14, 15, 0.0f}},
      {"60 to 30 past the end", 60, {60, 1}, {30, 1}, 100, {99, 99, 0.0f}},
      {"equal rates past the end", 150, {30, 1}, {30, 1}, 100, {99, 99, 0.0f}},
      {"fraction under the blend threshold", 1, {1, 1}, {1001, 1}, 100, {0, 1, static_cast<float>(1.0 / 1001.0)}},
      {"single frame", 3, {24, 1}, {30, 1}, 1, {0, 0, static_cast<float>(72.0 / 30.0 - 2.0)}},
      {"exact source at its own rate", 12345, {30000, 1001}, {30000, 1001}, 20000, {12345, 12346, 0.0f}},
      {"exact source to 30, on a source frame", 1001, {30000, 1001}, {30, 1}, 2000, {1000, 1001, 0.0f}},
      {"exact source to 60", 2, {30000, 1001}, {60, 1}, 100, {0, 1, static_cast<float>(1000.0 / 1001.0)}},
      {"whole source to an exact target", 1000, {30, 1}, {30000, 1001}, 2000, {1001, 1002, 0.0f}},
  };
  for (const MappingCase& c : cases) {
    SCOPED_TRACE(c.name);
    const FrameMapping m = MapOutputFrame(c.i, c.source, c.target, c.frameCount);
    EXPECT_EQ(m.sourceIndex, c.expected.sourceIndex);
    EXPECT_EQ(m.nextIndex, c.expected.nextIndex);
    // Allows a few units in the last place; the whole-rate test below demands exact equality.
    EXPECT_FLOAT_EQ(m.fraction, c.expected.fraction);
  }
}

// The blend threshold compares these in single precision, so whole rates must give
// exactly the bits of (i * source / target) - whole rounded to float.
TEST(MapOutputFrame, WholeRateFractionsAreBitExact) {
  for (const int32_t source : {24, 25, 30, 60}) {
    for (const int32_t target : {1, 29, 30, 90, 199, 200}) {
      for (int32_t i = 0; i < 400; ++i) {
        const double position = double(i) * double(source) / double(target);
        // The largest position here is 399 * 60 / 1 = 23940, far below the million source frames,
        // so clamping plays no part in the comparison.
        const FrameMapping m = MapOutputFrame(i, {source, 1}, {target, 1}, 1'000'000);
        ASSERT_EQ(m.fraction, static_cast<float>(position - double(int32_t(position))))
            << source << ">" << target << " #" << i;
        ASSERT_EQ(m.sourceIndex, int32_t(position));
      }
    }
  }
}

// With i, the source numerator and the target denominator all at kMax, the plain product needs
// about 93 bits, more than int64 holds. The indexes must still land inside the source and the
// fraction inside its range.
TEST(MapOutputFrame, StaysInsideTheSourceAtExtremes) {
  const FrameRate rates[] = {{1, 1}, {kMax, 1}, {1, kMax}, {kMax, kMax - 1}, {30000, 1001}};
  for (const FrameRate source : rates) {
    for (const FrameRate target : rates) {
      for (const int32_t i : {0, 1, kMax - 1, kMax}) {
        for (const int32_t frameCount : {1, 2, kMax}) {
          const FrameMapping m = MapOutputFrame(i, source, target, frameCount);
          ASSERT_GE(m.sourceIndex, 0);
          ASSERT_LT(m.nextIndex, frameCount);
          // The two indexes coincide at the clamped end; elsewhere they are neighbours.
          ASSERT_TRUE(m.nextIndex == m.sourceIndex || m.nextIndex == m.sourceIndex + 1);
          ASSERT_GE(m.fraction, 0.0f);
          // One itself is allowed, because a fraction just below one can round up to 1.0f when
          // narrowed to float.
          ASSERT_LE(m.fraction, 1.0f);
        }
      }
    }
  }
}

// The mixes the fractions above produce, through the public blend.
TEST(BlendFrames, GivesTheWorkedBytes) {
  // Results are truncated, not rounded. Mixing 200 toward 0 by 0.8 comes out just under 40 in
  // floating point and is stored as 39; two bytes of 255 mixed by a third give 254 for the same
  // reason.
  const struct {
    const char* name;
    float fraction;
    uint8_t earlier;
    uint8_t later;
    uint8_t expected;
  } cases[] = {
      {"0.8 toward black truncates to 39", MapOutputFrame(1, {24, 1}, {30, 1}, 10).fraction, 200, 0, 39},
      {"0.8 toward 200", MapOutputFrame(1, {24, 1}, {30, 1}, 10).fraction, 0, 200, 160},
      {"a third of two equal bytes is one below", MapOutputFrame(1, {30, 1}, {90, 1}, 10).fraction, 255, 255, 254},
      {"half, one way", MapOutputFrame(1, {30, 1}, {60, 1}, 10).fraction, 0, 200, 100},
      {"half, the other way", MapOutputFrame(1, {30, 1}, {60, 1}, 10).fraction, 200, 0, 100},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Long enough that every vector path and the tail handle the byte.
    const std::vector<uint8_t> earlier(67, c.earlier), later(67, c.later);
    // The filler 7 is no case's expected value, so a byte the blend skipped fails the comparison.
    std::vector<uint8_t> mixed(67, 7);
    BlendFrames(earlier.data(), later.data(), c.fraction, mixed.data(), int64_t(mixed.size()));
    EXPECT_EQ(mixed, std::vector<uint8_t>(67, c.expected));
  }
}

TEST(BlendFrames, WritesNothingForAnEmptyCount) {
  const uint8_t earlier[4] = {10, 20, 30, 40}, later[4] = {50, 60, 70, 80};
  // Negative counts must act like zero; the int64 minimum catches code that negates the count or
  // converts it to unsigned.
  for (const int64_t count : {int64_t{0}, int64_t{-1}, std::numeric_limits<int64_t>::min()}) {
    uint8_t mixed[4] = {1, 2, 3, 4};
    BlendFrames(earlier, later, 0.5f, mixed, count);
    EXPECT_EQ(std::vector<uint8_t>(mixed, mixed + 4), (std::vector<uint8_t>{1, 2, 3, 4})) << count;
  }
}

TEST(FlipRows, ReversesTheRowOrderAndKeepsPixelBytes) {
  for (const int32_t width : {1, 3, 5}) {
    for (const int32_t height : {1, 2, 4}) {
      // Rows are packed at three bytes a pixel with no padding. Widths 1, 3 and 5 give 3, 9 and 15
      // bytes, so rounding rows up to a multiple of four would be noticed.
      const size_t rowBytes = size_t(width) * 3;
      std::vector<uint8_t> host(rowBytes * height);
      // The largest picture has 60 bytes, so the values 1 to 60 never wrap and a misplaced byte
      // cannot match by chance.
      std::iota(host.begin(), host.end(), uint8_t{1});
      // One extra byte serves as a guard; the last check shows whether the flip wrote past the
      // picture.
      std::vector<uint8_t> flipped(host.size() + 1, 0xEE);
      FlipRows(host.data(), flipped.data(), width, height);
      for (int32_t r = 0; r < height; ++r) {
        const auto hostRow = host.begin() + (height - 1 - r) * rowBytes;
        ASSERT_TRUE(std::equal(hostRow, hostRow + rowBytes, flipped.begin() + r * rowBytes)) << width << "x" << height;
      }
      EXPECT_EQ(flipped.back(), 0xEE);
    }
  }
}

TEST(FlipRows, CopiesNothingForEmptyOrNegativeSizes) {
  const uint8_t host[12] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
  const struct {
    // The last size would overflow int32 if the width were multiplied by three before being
    // checked.
    int32_t width, height;
  } sizes[] = {{0, 4}, {4, 0}, {-1, 4}, {4, -1}, {std::numeric_limits<int32_t>::min(), 1}};
  for (const auto& s : sizes) {
    uint8_t flipped[12] = {};
    FlipRows(host, flipped, s.width, s.height);
    EXPECT_EQ(std::vector<uint8_t>(flipped, flipped + 12), std::vector<uint8_t>(12, 0)) << s.width << "x" << s.height;
  }
}

// A slice starts at i * audioRate * denominator / numerator, rounded down, and ends where the next
// one starts. At 44100 and 24 fps a frame spans 1837.5 sample frames, so the starts are 0, 1837,
// 3675 and the counts alternate between 1837 and 1838.
TEST(AudioSlice, CutsTheWorkedSlices) {
  const struct {
    const char* name;
    int32_t audioRate;
    FrameRate target;
    std::vector<AudioSpan> expected;
  } cases[] = {
      {"48 kHz at 30", 48'000, {30, 1}, {{0, 1600}, {1600, 1600}, {3200, 1600}, {4800, 1600}, {6400, 1600}}},
      {"44.1 kHz at 24", 44'100, {24, 1}, {{0, 1837}, {1837, 1838}, {3675, 1837}, {5512, 1838}, {7350, 1837}}},
      {"44.1 kHz at 30", 44'100, {30, 1}, {{0, 1470}, {1470, 1470}, {2940, 1470}, {4410, 1470}, {5880, 1470}}},
      {"48 kHz at 30000/1001",
       48'000,
       {30000, 1001},
       {{0, 1601}, {1601, 1602}, {3203, 1601}, {4804, 1602}, {6406, 1602}}},
      {"no audio", 0, {30, 1}, {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (int32_t i = 0; i < int32_t(c.expected.size()); ++i) {
      const AudioSpan span = AudioSlice(i, c.audioRate, c.target);
      EXPECT_EQ(span.first, c.expected[i].first) << "#" << i;
      EXPECT_EQ(span.count, c.expected[i].count) << "#" << i;
    }
  }
}

// Consecutive slices abut, and at an exact rate the sound keeps pace with the
// picture: after n frames exactly audioRate * n * den / num sample frames are asked.
TEST(AudioSlice, SlicesAbutAndKeepPaceWithThePicture) {
  const FrameRate rates[] = {{24, 1}, {30, 1}, {200, 1}, {24000, 1001}, {30000, 1001}, {60000, 1001}};
  for (const FrameRate rate : rates) {
    for (const int32_t audioRate : {8'000, 44'100, 48'000, 96'000}) {
      int64_t next = 0;
      for (int32_t i = 0; i < 3000; ++i) {
        const AudioSpan span = AudioSlice(i, audioRate, rate);
        ASSERT_EQ(span.first, next) << rate.numerator << "/" << rate.denominator << " at " << audioRate << " #" << i;
        next += span.count;
      }
      // Truncation must not build up: after 3000 frames the total is off the exact length by less
      // than one sample frame.
      EXPECT_EQ(next, int64_t{audioRate} * 3000 * rate.denominator / rate.numerator);
    }
  }
  // Ten times further along, 30000 frames of 1601.6 sample frames each still land exactly on
  // 48,048,000.
  EXPECT_EQ(AudioSlice(30000, 48'000, {30000, 1001}).first, 48'048'000);
}

// Beyond the int32 sample frames the host can address, slices saturate and empty.
TEST(AudioSlice, SaturatesAtTheLastAddressableSampleFrame) {
  EXPECT_EQ(AudioSlice(kMax, kMax, {1, 1}).first, kMax);
  EXPECT_EQ(AudioSlice(kMax, kMax, {1, 1}).count, 0);
  EXPECT_EQ(AudioSlice(kMax, kMax, {1, kMax}).count, 0);
  const AudioSpan straddling = AudioSlice(44'739, 48'000, {1, 1});  // starts below 2^31, ends above
  // The start is 2,147,472,000, so only 11,647 of the 48,000 sample frames remain before the
  // limit.
  EXPECT_EQ(straddling.first, 44'739 * 48'000);
  EXPECT_EQ(int64_t{straddling.first} + straddling.count, kMax);
}

// Durations are in units of 100 nanoseconds: 1837 * 10,000,000 / 44100 is 416553.28, stored as
// 416553. The kMax row needs a 64-bit product, and a zero or negative rate gives 0 instead of
// dividing.
TEST(AudioSampleDuration, TruncatesToWholeUnits) {
  const struct {
    int32_t samples, audioRate;
    int64_t duration;
  } cases[] = {
      {1470, 44'100, 333'333},
      {1600, 48'000, 333'333},
      {1837, 44'100, 416'553},
      {0, 48'000, 0},
      {kMax, 1, int64_t{kMax} * 10'000'000},
      {48'000, 0, 0},
      {48'000, -48'000, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(AudioSampleDuration(c.samples, c.audioRate), c.duration) << c.samples << " at " << c.audioRate;
  }
}

}  // namespace
