#include <immintrin.h>

#include <cstddef>
#include <cstdint>

#include "platform/linux/ffmpeg/rgb_to_yuv_paths.h"

// Only this file's functions carry AVX2, through the target attribute rather than a
// file-wide -mavx2, so no inline function shared with other files is built for it.
#define WAVELARK_AVX2 __attribute__((target("avx2")))

namespace standin {
namespace {

constexpr int kWeightBits = 15;
constexpr int kPixelsPerStep = 16;
// A load of eight pixels starts this many bytes before its first one, so that each
// 128-bit lane holds four whole pixels: lane 0 pixels 0..3 from byte 4, lane 1 pixels
// 4..7 from byte 0. A step so reads 4 bytes on either side of its 48.
constexpr int kLeadBytes = 4;
// The first and last pixels a step may start and end at while its reads stay in the row.
constexpr int kFirstVectorPixel = 2;
constexpr int kTrailPixels = 2;

// Shuffles of such a load, in 16-bit lanes: each pixel's blue and green side by side, and
// its red beside a zero. -1 gives a zero byte.
alignas(32) constexpr int8_t kBlueGreen[32] = {4, -1, 5, -1, 7, -1, 8, -1, 10, -1, 11, -1, 13, -1, 14, -1,
                                               0, -1, 1, -1, 3, -1, 4, -1, 6,  -1, 7,  -1, 9,  -1, 10, -1};
alignas(32) constexpr int8_t kRed[32] = {6, -1, -1, -1, 9, -1, -1, -1, 12, -1, -1, -1, 15, -1, -1, -1,
                                         2, -1, -1, -1, 5, -1, -1, -1, 8,  -1, -1, -1, 11, -1, -1, -1};

// Eight pixels as 32-bit lanes in the order pixels 0..3 | 4..7.
struct Eight {
  __m256i blueGreen, red;
};

WAVELARK_AVX2 inline __m256i Pair(int16_t low, int16_t high) {
  return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

WAVELARK_AVX2 inline __m256i Weighted(__m256i blueGreen, __m256i red, __m256i blueGreenWeights, __m256i redWeight) {
  return _mm256_add_epi32(_mm256_madd_epi16(blueGreen, blueGreenWeights), _mm256_madd_epi16(red, redWeight));
}

// Sixteen pixels' luma levels as 16-bit lanes, pixels 0..3, 8..11 | 4..7, 12..15. A sum s
// is never negative, and with q = s >> 14, (s + 2^14) >> 15 is (q + 1) >> 1: the average
// with 32 rounds it and adds the 16 of limited range at once.
WAVELARK_AVX2 inline __m256i LumaWords(__m256i first, __m256i second) {
  const __m256i q =
      _mm256_packs_epi32(_mm256_srai_epi32(first, kWeightBits - 1), _mm256_srai_epi32(second, kWeightBits - 1));
  return _mm256_avg_epu16(q, _mm256_set1_epi16(32));
}

// One chroma level of each of eight blocks, from the blocks' sums, in block order
// 0, 1, 4, 5 | 2, 3, 6, 7.
WAVELARK_AVX2 inline __m256i Chroma(__m256i blueGreen, __m256i red, __m256i blueGreenWeights, __m256i redWeight,
                                    __m256i offset) {
  return _mm256_srai_epi32(_mm256_add_epi32(Weighted(blueGreen, red, blueGreenWeights, redWeight), offset),
                           kWeightBits + 2);
}

// What every step of a row pair uses, made once a row pair.
struct Constants {
  __m256i blueGreenBytes, redBytes;  // the shuffles
  __m256i lumaBlueGreen, lumaRed, cbBlueGreen, cbRed, crBlueGreen, crRed;
  __m256i chromaOffset;
  __m256i inOrder;  // pairs of 16-bit lanes (32-bit groups) from the orders above into pixel order

  WAVELARK_AVX2 explicit Constants(const YuvWeights& w)
      : blueGreenBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(kBlueGreen))),
        redBytes(_mm256_load_si256(reinterpret_cast<const __m256i*>(kRed))),
        lumaBlueGreen(Pair(w.yb, w.yg)),
        lumaRed(Pair(w.yr, 0)),
        cbBlueGreen(Pair(w.ub, w.ug)),
        cbRed(Pair(w.ur, 0)),
        crBlueGreen(Pair(w.vb, w.vg)),
        crRed(Pair(w.vr, 0)),
        chromaOffset(_mm256_set1_epi32((128 << (kWeightBits + 2)) + (1 << (kWeightBits + 1)))),
        inOrder(_mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7)) {}
};

WAVELARK_AVX2 inline Eight Load(const uint8_t* bgr, const Constants& k) {
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bgr - kLeadBytes));
  return {_mm256_shuffle_epi8(v, k.blueGreenBytes), _mm256_shuffle_epi8(v, k.redBytes)};
}

// Pixels x..x+15 of both rows; reads bytes 3x - 4 up to 3x + 52 of each.
WAVELARK_AVX2 __attribute__((always_inline)) inline void Step(const Constants& k, const uint8_t* upper,
                                                              const uint8_t* lower, int x, uint8_t* upperLuma,
                                                              uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr) {
  const Eight a0 = Load(upper + 3 * x, k), a1 = Load(upper + 3 * x + 24, k);
  const Eight b0 = Load(lower + 3 * x, k), b1 = Load(lower + 3 * x + 24, k);
  const __m256i upperWords = LumaWords(Weighted(a0.blueGreen, a0.red, k.lumaBlueGreen, k.lumaRed),
                                       Weighted(a1.blueGreen, a1.red, k.lumaBlueGreen, k.lumaRed));
  const __m256i lowerWords = LumaWords(Weighted(b0.blueGreen, b0.red, k.lumaBlueGreen, k.lumaRed),
                                       Weighted(b1.blueGreen, b1.red, k.lumaBlueGreen, k.lumaRed));
  const __m256i luma = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(upperWords, lowerWords), k.inOrder);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(upperLuma + x), _mm256_castsi256_si128(luma));
  _mm_storeu_si128(reinterpret_cast<__m128i*>(lowerLuma + x), _mm256_extracti128_si256(luma, 1));
  // Each block's sums: the two rows added lane by lane, then the block's two pixels
  // added as 32-bit lanes; a sum is at most 1020, so blue never carries into green.
  const __m256i blueGreen =
      _mm256_hadd_epi32(_mm256_add_epi16(a0.blueGreen, b0.blueGreen), _mm256_add_epi16(a1.blueGreen, b1.blueGreen));
  const __m256i red = _mm256_hadd_epi32(_mm256_add_epi16(a0.red, b0.red), _mm256_add_epi16(a1.red, b1.red));
  const __m256i words =
      _mm256_permutevar8x32_epi32(_mm256_packs_epi32(Chroma(blueGreen, red, k.cbBlueGreen, k.cbRed, k.chromaOffset),
                                                     Chroma(blueGreen, red, k.crBlueGreen, k.crRed, k.chromaOffset)),
                                  k.inOrder);
  const __m256i bytes = _mm256_packus_epi16(words, words);
  const size_t block = size_t(x) / 2;  // x is never negative
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + block), _mm256_castsi256_si128(bytes));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + block), _mm256_extracti128_si256(bytes, 1));
}

}  // namespace

WAVELARK_AVX2 void ConvertRowPairAvx2(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from,
                                      int width, uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr) {
  if (from < kFirstVectorPixel) {
    const int end = width < kFirstVectorPixel ? width : kFirstVectorPixel;
    ConvertRowPairScalar(weights, upper, lower, from, end, upperLuma, lowerLuma, cb, cr);
    from = end;
  }
  const Constants k(weights);
  const int lastStep = width - kTrailPixels - kPixelsPerStep;
  int x = from;
  for (; x <= lastStep; x += kPixelsPerStep) Step(k, upper, lower, x, upperLuma, lowerLuma, cb, cr);
  // The last whole step again, overlapping the one before it, for all but two pixels.
  if (x > from && x < lastStep + kPixelsPerStep) {
    Step(k, upper, lower, lastStep, upperLuma, lowerLuma, cb, cr);
    x = lastStep + kPixelsPerStep;
  }
  ConvertRowPairScalar(weights, upper, lower, x, width, upperLuma, lowerLuma, cb, cr);
}

}  // namespace standin
