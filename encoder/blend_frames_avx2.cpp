#include <immintrin.h>

#include <cstdint>

#include "encoder/blend_paths.h"

// Only this file's functions carry AVX2, through the target attribute rather than a
// file-wide -mavx2, so no inline function shared with other files is built for it.
#define WAVELARK_AVX2 __attribute__((target("avx2")))

namespace {

// Eight bytes of each frame, widened to int32, mixed in single precision and truncated.
WAVELARK_AVX2 inline __m256i Mix(const uint8_t* earlier, const uint8_t* later, __m256 fraction, __m256 weight) {
  const __m256 e = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(earlier))));
  const __m256 l = _mm256_cvtepi32_ps(_mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(later))));
  return _mm256_cvttps_epi32(_mm256_add_ps(_mm256_mul_ps(l, fraction), _mm256_mul_ps(e, weight)));
}

}  // namespace

WAVELARK_AVX2 void BlendFramesAvx2(const uint8_t* earlier, const uint8_t* later, float fraction,
                                   uint8_t* destination, int64_t count) {
  const __m256 fractions = _mm256_set1_ps(fraction);
  const __m256 weights = _mm256_set1_ps(1.0f - fraction);
  // The packs work within 128-bit lanes; this puts the eight groups of four back in order.
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  int64_t k = 0;
  for (; k + 32 <= count; k += 32) {
    const __m256i a = Mix(earlier + k, later + k, fractions, weights);
    const __m256i b = Mix(earlier + k + 8, later + k + 8, fractions, weights);
    const __m256i c = Mix(earlier + k + 16, later + k + 16, fractions, weights);
    const __m256i d = Mix(earlier + k + 24, later + k + 24, fractions, weights);
    // Every mix lies in 0..255, so the saturating packs only narrow.
    const __m256i bytes = _mm256_packus_epi16(_mm256_packs_epi32(a, b), _mm256_packs_epi32(c, d));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(destination + k), _mm256_permutevar8x32_epi32(bytes, order));
  }
  BlendFramesScalar(earlier + k, later + k, fraction, destination + k, count - k);
}
