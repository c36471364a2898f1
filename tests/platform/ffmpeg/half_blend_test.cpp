// The half-blend check and the YUV mean work eight bytes at a word: every length and row
// width, whole words or not, gives what the byte-by-byte rule gives.
#include "platform/linux/ffmpeg/half_blend.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

namespace {

// The same seed gives the same bytes on each run, so a failure can be repeated. Each step takes
// the top byte of the state, because the low bits of such a generator repeat after short cycles.
std::vector<uint8_t> Noise(size_t bytes, uint32_t seed) {
  std::vector<uint8_t> noise(bytes);
  for (uint8_t& byte : noise) {
    seed = seed * 1664525u + 1013904223u;
    byte = uint8_t(seed >> 24);
  }
  return noise;
}

TEST(HalfBlend, OnlyTheExactHalfBlendIsOneWhereverABytePartsFromIt) {
  for (const size_t bytes : {size_t{1}, size_t{7}, size_t{8}, size_t{13}, size_t{4096}, size_t{4099}, size_t{9000}}) {
    SCOPED_TRACE(bytes);
    const std::vector<uint8_t> earlier = Noise(bytes, 1), later = Noise(bytes, 2);
    std::vector<uint8_t> middle(bytes);
    // The sum is an int, so it cannot overflow a byte, and the shift rounds down: 3 and 4 give 3.
    for (size_t k = 0; k < bytes; ++k) middle[k] = uint8_t((earlier[k] + later[k]) >> 1);
    EXPECT_TRUE(standin::IsHalfBlend(earlier.data(), middle.data(), later.data(), bytes));
    // For 13 bytes these are 0, 6 and 12, and the last lies beyond the only whole word.
    for (const size_t at : {size_t{0}, bytes / 2, bytes - 1}) {
      std::vector<uint8_t> off = middle;
      // A 255 wraps to 0, which still differs from the exact blend.
      off[at] = uint8_t(off[at] + 1);
      EXPECT_FALSE(standin::IsHalfBlend(earlier.data(), off.data(), later.data(), bytes)) << "byte " << at;
    }
  }
}

TEST(HalfBlend, TheMeanOfTwoPicturesRoundsEverySampleUp) {
  for (const int width : {2, 14, 16, 18, 101}) {
    SCOPED_TRACE(width);
    const int height = 6;
    AVFrame* frames[3];
    for (int k = 0; k < 3; ++k) {
      frames[k] = av_frame_alloc();
      frames[k]->format = AV_PIX_FMT_YUV420P;
      frames[k]->width = width;
      frames[k]->height = height;
      ASSERT_EQ(av_frame_get_buffer(frames[k], 0), 0);
      for (int plane = 0; plane < 3 && k < 2; ++plane) {
        // The line size includes row padding, and the six seeds, 0 to 2 and 7 to 9, keep the
        // planes different.
        const std::vector<uint8_t> noise = Noise(size_t(frames[k]->linesize[plane]) * height, uint32_t(7 * k + plane));
        std::copy(noise.begin(), noise.end(), frames[k]->data[plane]);
      }
    }
    standin::AverageYuvInto(*frames[0], *frames[1], frames[2]);
    for (int plane = 0; plane < 3; ++plane) {
      // Chroma sizes round up, so width 101 has 51 chroma columns.
      const int w = plane == 0 ? width : (width + 1) / 2, h = plane == 0 ? height : (height + 1) / 2;
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
          const auto at = [&](const AVFrame* f) { return int(f->data[plane][y * f->linesize[plane] + x]); };
          // Here a half goes up: 3 and 4 give 4.
          ASSERT_EQ(at(frames[2]), (at(frames[0]) + at(frames[1]) + 1) >> 1) << plane << " " << x << "," << y;
        }
    }
    for (AVFrame*& frame : frames) av_frame_free(&frame);
  }
}

}  // namespace
