/*
 * Blends two byte arrays sixteen bytes at a time with SSE2, giving the same bytes as the scalar
 * loop. Each block is widened to four groups of floats, passed through Mix, and packed back to
 * bytes. BlendFramesScalar finishes whatever is left.
 */
#include <emmintrin.h>

#include <cstdint>

#include "encoder/blend_paths.h"

namespace {

// Four bytes of each frame, widened to int32, mixed in single precision and truncated.
inline __m128i Mix(__m128i earlier, __m128i later, __m128 fraction, __m128 weight) {
  const __m128 mixed =
      _mm_add_ps(_mm_mul_ps(_mm_cvtepi32_ps(later), fraction), _mm_mul_ps(_mm_cvtepi32_ps(earlier), weight));
  // Truncates as the scalar cast does: 10 and 13 at fraction 0.5 mix to 11.5 and give 11, where
  // the rounding conversion would give 12.
  return _mm_cvttps_epi32(mixed);
}

}  // namespace

void BlendFramesSse2(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination,
                     int64_t count) {
  const __m128 fractions = _mm_set1_ps(fraction);
  const __m128 weights = _mm_set1_ps(1.0f - fraction);
  const __m128i zero = _mm_setzero_si128();
  int64_t k = 0;
  for (; k + 16 <= count; k += 16) {
    // Unaligned loads, so the pointers need no 16-byte alignment.
    const __m128i e = _mm_loadu_si128(reinterpret_cast<const __m128i*>(earlier + k));
    const __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i*>(later + k));
    const __m128i eLow = _mm_unpacklo_epi8(e, zero);
    const __m128i eHigh = _mm_unpackhi_epi8(e, zero);
    const __m128i lLow = _mm_unpacklo_epi8(l, zero);
    const __m128i lHigh = _mm_unpackhi_epi8(l, zero);
    // Every mix lies in 0..255, so the saturating packs only narrow.
    const __m128i low =
        _mm_packs_epi32(Mix(_mm_unpacklo_epi16(eLow, zero), _mm_unpacklo_epi16(lLow, zero), fractions, weights),
                        Mix(_mm_unpackhi_epi16(eLow, zero), _mm_unpackhi_epi16(lLow, zero), fractions, weights));
    const __m128i high =
        _mm_packs_epi32(Mix(_mm_unpacklo_epi16(eHigh, zero), _mm_unpacklo_epi16(lHigh, zero), fractions, weights),
                        Mix(_mm_unpackhi_epi16(eHigh, zero), _mm_unpackhi_epi16(lHigh, zero), fractions, weights));
    // low holds bytes 0 to 7 and high 8 to 15, so this pack restores their order.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(destination + k), _mm_packus_epi16(low, high));
  }
  // With count 40, k stops at 32 and eight bytes remain; below 16, all of them are done here.
  BlendFramesScalar(earlier + k, later + k, fraction, destination + k, count - k);
}
