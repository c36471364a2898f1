#include <immintrin.h>

#include <cstdint>

#include "platform/linux/ffmpeg/rgb_to_yuv_paths.h"

// Only this file's functions carry AVX2, through the target attribute rather than a
// file-wide -mavx2, so no inline function shared with other files is built for it.
#define WAVELARK_AVX2 __attribute__((target("avx2")))

namespace standin {
namespace {

constexpr int kWeightBits = 15;
constexpr int kPixelsPerStep = 16;

struct Channels {
  __m256i blue, green, red;  // sixteen pixels' values as 16-bit lanes, in pixel order
};

// Picks the bytes of one channel out of 48 bytes (three 16-byte pieces): -1 leaves a zero.
WAVELARK_AVX2 inline __m128i Pick(__m128i first, __m128i second, __m128i third, const int8_t (&masks)[3][16]) {
  const auto mask = [](const int8_t* m) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(m)); };
  return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(first, mask(masks[0])), _mm_shuffle_epi8(second, mask(masks[1]))),
                      _mm_shuffle_epi8(third, mask(masks[2])));
}

constexpr int8_t kBlue[3][16] = {{0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                 {-1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14, -1, -1, -1, -1, -1},
                                 {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 4, 7, 10, 13}};
constexpr int8_t kGreen[3][16] = {{1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                  {-1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15, -1, -1, -1, -1, -1},
                                  {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 5, 8, 11, 14}};
constexpr int8_t kRed[3][16] = {{2, 5, 8, 11, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1},
                                {-1, -1, -1, -1, -1, 1, 4, 7, 10, 13, -1, -1, -1, -1, -1, -1},
                                {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 3, 6, 9, 12, 15}};

WAVELARK_AVX2 inline Channels Load(const uint8_t* bgr) {
  const __m128i first = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr));
  const __m128i second = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 16));
  const __m128i third = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bgr + 32));
  return {_mm256_cvtepu8_epi16(Pick(first, second, third, kBlue)),
          _mm256_cvtepu8_epi16(Pick(first, second, third, kGreen)),
          _mm256_cvtepu8_epi16(Pick(first, second, third, kRed))};
}

// Two 16-bit weights side by side in each 32-bit lane, for _mm256_madd_epi16.
WAVELARK_AVX2 inline __m256i Pair(int16_t low, int16_t high) {
  return _mm256_set1_epi32(int32_t(uint32_t(uint16_t(low)) | uint32_t(uint16_t(high)) << 16));
}

// Sixteen luma bytes in pixel order.
WAVELARK_AVX2 inline __m128i Luma(const Channels& c, __m256i blueGreen, __m256i redOnly, __m256i offset) {
  const __m256i zero = _mm256_setzero_si256();
  // The unpacks pair lanes within each 128-bit half; the packs below undo that order.
  const __m256i low = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpacklo_epi16(c.blue, c.green), blueGreen),
                       _mm256_madd_epi16(_mm256_unpacklo_epi16(c.red, zero), redOnly)),
      offset);
  const __m256i high = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(_mm256_unpackhi_epi16(c.blue, c.green), blueGreen),
                       _mm256_madd_epi16(_mm256_unpackhi_epi16(c.red, zero), redOnly)),
      offset);
  const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(low, kWeightBits), _mm256_srai_epi32(high, kWeightBits));
  const __m256i bytes = _mm256_permute4x64_epi64(_mm256_packus_epi16(words, words), 0b1000);
  return _mm256_castsi256_si128(bytes);
}

// Eight chroma bytes in block order, from the blocks' sums of red and green side by side
// in each 32-bit lane and of blue alone.
WAVELARK_AVX2 inline __m128i Chroma(__m256i redGreen, __m256i blue, __m256i redGreenWeights, __m256i blueWeight,
                                    __m256i offset) {
  const __m256i sum = _mm256_add_epi32(
      _mm256_add_epi32(_mm256_madd_epi16(redGreen, redGreenWeights), _mm256_madd_epi16(blue, blueWeight)), offset);
  const __m256i words = _mm256_packs_epi32(_mm256_srai_epi32(sum, kWeightBits + 2), _mm256_setzero_si256());
  const __m256i bytes = _mm256_packus_epi16(words, words);
  // Blocks 0..3 are the low four bytes of the lower half, 4..7 of the upper.
  return _mm256_castsi256_si128(_mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0)));
}

}  // namespace

WAVELARK_AVX2 void ConvertRowPairAvx2(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from,
                                      int width, uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr) {
  const __m256i blueGreen = Pair(weights.yb, weights.yg);
  const __m256i redOnly = Pair(weights.yr, 0);
  const __m256i lumaOffset = _mm256_set1_epi32((16 << kWeightBits) + (1 << (kWeightBits - 1)));
  const __m256i chromaOffset = _mm256_set1_epi32((128 << (kWeightBits + 2)) + (1 << (kWeightBits + 1)));
  const __m256i ones = _mm256_set1_epi16(1);
  const __m256i cbRedGreen = Pair(weights.ur, weights.ug), cbBlue = Pair(weights.ub, 0);
  const __m256i crRedGreen = Pair(weights.vr, weights.vg), crBlue = Pair(weights.vb, 0);
  int x = from;
  for (; x + kPixelsPerStep <= width; x += kPixelsPerStep) {
    const Channels a = Load(upper + 3 * x);
    const Channels b = Load(lower + 3 * x);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upperLuma + x), Luma(a, blueGreen, redOnly, lumaOffset));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lowerLuma + x), Luma(b, blueGreen, redOnly, lumaOffset));
    // Each block's sum: the two rows added, then neighbouring pixels (pairs of 16-bit
    // lanes). A sum is at most 1020, so green fits in the upper half of red's lane.
    const __m256i red = _mm256_madd_epi16(_mm256_add_epi16(a.red, b.red), ones);
    const __m256i green = _mm256_madd_epi16(_mm256_add_epi16(a.green, b.green), ones);
    const __m256i blue = _mm256_madd_epi16(_mm256_add_epi16(a.blue, b.blue), ones);
    const __m256i redGreen = _mm256_or_si256(red, _mm256_slli_epi32(green, 16));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cb + x / 2), Chroma(redGreen, blue, cbRedGreen, cbBlue, chromaOffset));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(cr + x / 2), Chroma(redGreen, blue, crRedGreen, crBlue, chromaOffset));
  }
  ConvertRowPairScalar(weights, upper, lower, x, width, upperLuma, lowerLuma, cb, cr);
}

}  // namespace standin
