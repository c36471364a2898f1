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
           _mm256_cvtepi32_ps(_mm256_unpacklo_epi16(high, zero)), _mm256_cvtepi32_ps(_mm256_unpackhi_epi16(high, zero))}};
}

WAVELARK_AVX2 inline __m256i Mix(__m256 earlier, __m256 later, __m256 fraction, __m256 weight) {
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(later, fraction), _mm256_mul_ps(earlier, weight)));
}

}  // namespace

WAVELARK_AVX2 void BlendFramesAvx2(const uint8_t* earlier, const uint8_t* later, float fraction,
                                   uint8_t* destination, int64_t count) {
  const __m256 fractions = _mm256_set1_ps(fraction);
  const __m256 weights = _mm256_set1_ps(1.0f - fraction);
  int64_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const Widened e = Widen(earlier + k);
    const Widened l = Widen(later + k);
    // Every mix lies in 0..255, so the saturating packs only narrow.
    const __m256i low = _mm256_packs_epi32(Mix(e.part[0], l.part[0], fractions, weights), Mix(e.part[1], l.part[1], fractions, weights));
    const __m256i high = _mm256_packs_epi32(Mix(e.part[2], l.part[2], fractions, weights), Mix(e.part[3], l.part[3], fractions, weights));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), _mm256_packus_epi16(low, high));
  }
  BlendFramesScalar(earlier + k, later + k, fraction, destination + k, count - k);
}
