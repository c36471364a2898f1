#include <immintrin.h>

#include <cstdint>

#include "encoder/blend_paths.h"

// Only this file's functions carry AVX2, through the target attribute rather than a
// file-wide -mavx2, so no inline function shared with other files is built for it.
#define WAVELARK_AVX2 __attribute__((target("avx2")))

namespace {

// Four groups of eight bytes as floats, widened within each 128-bit lane; the packs at
// the end undo exactly this order, so no lane-crossing shuffle is needed.
struct Widened {
  __m256 part[4];
};

WAVELARK_AVX2 inline Widened Widen(const uint8_t* bytes) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i v = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(bytes));
  const __m256i low = _mm256_unpacklo_epi8(v, zero);
  const __m256i high = _mm256_unpackhi_epi8(v, zero);
  return {{_mm256_cvtepi32_ps(_mm256_unpacklo_epi16(low, zero)), _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(low, zero)),
           _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(high, zero)),
           _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(high, zero))}};
}

WAVELARK_AVX2 inline __m256i Mix(__m256 earlier, __m256 later, __m256 fraction, __m256 weight) {
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(later, fraction), _mm256_mul_ps(earlier, weight)));
}

// A fraction of j/128 (0 < j < 128) makes both products and their sum exact in single
// precision: the mix is then (earlier (128 - j) + later j) >> 7, in whole numbers, and
// both weights fit the signed bytes of _mm256_maddubs_epi16. 0 when it is no such fraction.
int32_t In128ths(float fraction) {
  const float scaled = fraction * 128.0f;  // exact: a power of two
  if (!(scaled > 0.0f && scaled < 128.0f) || scaled != float(int32_t(scaled))) return 0;
  return int32_t(scaled);
}

WAVELARK_AVX2 void BlendWhole(const uint8_t* earlier, const uint8_t* later, int32_t later128ths, uint8_t* destination,
                              int64_t& k, int64_t count) {
  // Each 16-bit lane pairs an earlier byte with its later one, weighted alike.
  const __m256i weights = _mm256_set1_epi16(int16_t(uint16_t(128 - later128ths) | uint16_t(later128ths) << 8));
  for (; k + 32 <= count; k += 32) {
    const __m256i e = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(earlier + k));
    const __m256i l = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(later + k));
    // At most 255 x 128: the sums never saturate. The unpacks and the pack both work
    // within each 128-bit lane, so the bytes come back in order.
    const __m256i low = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(e, l), weights), 7);
    const __m256i high = _mm256_srli_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(e, l), weights), 7);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), _mm256_packus_epi16(low, high));
  }
}

}  // namespace

WAVELARK_AVX2 void BlendFramesAvx2(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination,
                                   int64_t count) {
  int64_t k = 0;
  if (const int32_t later128ths = In128ths(fraction); later128ths > 0) {
    BlendWhole(earlier, later, later128ths, destination, k, count);
    BlendFramesScalar(earlier + k, later + k, fraction, destination + k, count - k);
    return;
  }
  const __m256 fractions = _mm256_set1_ps(fraction);
  const __m256 weights = _mm256_set1_ps(1.0f - fraction);
  for (; k + 32 <= count; k += 32) {
    const Widened e = Widen(earlier + k);
    const Widened l = Widen(later + k);
    // Every mix lies in 0..255, so the saturating packs only narrow.
    const __m256i low = _mm256_packs_epi32(Mix(e.part[0], l.part[0], fractions, weights),
                                           Mix(e.part[1], l.part[1], fractions, weights));
    const __m256i high = _mm256_packs_epi32(Mix(e.part[2], l.part[2], fractions, weights),
                                            Mix(e.part[3], l.part[3], fractions, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), _mm256_packus_epi16(low, high));
  }
  BlendFramesScalar(earlier + k, later + k, fraction, destination + k, count - k);
}
