#include "platform/linux/ffmpeg/half_blend.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
}

namespace standin {
namespace {

// Pictures are compared this many bytes at a time, so one that is no blend, nearly every
// picture, is told within its first few.
constexpr size_t kStep = 4096;
// Eight bytes at a time in one 64-bit word: the low bit of each byte, and the rest.
constexpr uint64_t kLowBits = 0x0101010101010101ull;
constexpr uint64_t kHighBits = ~kLowBits;

uint64_t Word(const uint8_t* bytes) {
  uint64_t word;
  std::memcpy(&word, bytes, sizeof word);
  return word;
}

// Each byte (a + b) / 2, rounded down or up, without a carry into the next byte.
uint64_t MeanDown(uint64_t a, uint64_t b) { return (a & b) + (((a ^ b) & kHighBits) >> 1); }
uint64_t MeanUp(uint64_t a, uint64_t b) { return (a | b) - (((a ^ b) & kHighBits) >> 1); }

bool PartIsHalfBlend(const uint8_t* earlier, const uint8_t* middle, const uint8_t* later, size_t bytes) {
  uint64_t differs = 0;
  size_t k = 0;
  for (; k + 8 <= bytes; k += 8) differs |= Word(middle + k) ^ MeanDown(Word(earlier + k), Word(later + k));
  for (; k < bytes; ++k) differs |= uint8_t(middle[k] ^ ((earlier[k] + later[k]) >> 1));
  return differs == 0;
}

void AveragePlane(const uint8_t* earlier, int earlierStride, const uint8_t* later, int laterStride, uint8_t* middle,
                  int middleStride, int width, int height) {
  for (int y = 0; y < height; ++y) {
    const uint8_t* a = earlier + ptrdiff_t(y) * earlierStride;
    const uint8_t* b = later + ptrdiff_t(y) * laterStride;
    uint8_t* m = middle + ptrdiff_t(y) * middleStride;
    int x = 0;
    for (; x + 8 <= width; x += 8) {
      const uint64_t mean = MeanUp(Word(a + x), Word(b + x));
      std::memcpy(m + x, &mean, sizeof mean);
    }
    for (; x < width; ++x) m[x] = uint8_t((a[x] + b[x] + 1) >> 1);
  }
}

}  // namespace

bool IsHalfBlend(const uint8_t* earlier, const uint8_t* middle, const uint8_t* later, size_t bytes) {
  for (size_t at = 0; at < bytes; at += kStep) {
    const size_t length = bytes - at < kStep ? bytes - at : kStep;
    if (!PartIsHalfBlend(earlier + at, middle + at, later + at, length)) return false;
  }
  return true;
}

void AverageYuvInto(const AVFrame& earlier, const AVFrame& later, AVFrame* middle) {
  // 4:2:0: a chroma sample for each 2x2 block, the last one of an odd size cut in half.
  const int widths[3] = {middle->width, (middle->width + 1) / 2, (middle->width + 1) / 2};
  const int heights[3] = {middle->height, (middle->height + 1) / 2, (middle->height + 1) / 2};
  for (int plane = 0; plane < 3; ++plane)
    AveragePlane(earlier.data[plane], earlier.linesize[plane], later.data[plane], later.linesize[plane],
                 middle->data[plane], middle->linesize[plane], widths[plane], heights[plane]);
}

}  // namespace standin
