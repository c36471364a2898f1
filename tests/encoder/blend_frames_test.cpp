#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/blend_paths.h"
#include "encoder/frame_pump_math.h"

// Built with -ffp-contract=off, like the blend itself: the reference rounds each
// product and the sum to single precision on their own.

namespace {

uint8_t ReferenceMix(uint8_t earlier, uint8_t later, float fraction) {
  const float weight = 1.0f - fraction;
  const float fromLater = float(later) * fraction;
  const float fromEarlier = float(earlier) * weight;
  return static_cast<uint8_t>(std::trunc(fromLater + fromEarlier));
}

const float kFractions[] = {0.0f,
                            FLT_TRUE_MIN,
                            1e-7f,
                            0.001f,
                            static_cast<float>(1.0 / 3.0),
                            0.5f,
                            static_cast<float>(0.8),
                            0.999f,
                            std::nextafter(1.0f, 0.0f),
                            1.0f};

// Position of the first byte that differs from the reference, or -1.
int64_t FirstMismatch(const uint8_t* earlier, const uint8_t* later, float fraction, const uint8_t* mixed,
                      int64_t count) {
  for (int64_t k = 0; k < count; ++k) {
    if (mixed[k] != ReferenceMix(earlier[k], later[k], fraction)) return k;
  }
  return -1;
}

TEST(BlendPaths, EveryRunnablePathMatchesThePlainMixOnAllBytePairs) {
  std::vector<uint8_t> earlier(65536), later(65536), mixed(65536);
  for (int k = 0; k < 65536; ++k) {
    earlier[k] = uint8_t(k & 0xFF);
    later[k] = uint8_t(k >> 8);
  }
  std::vector<float> fractions(std::begin(kFractions), std::end(kFractions));
  // And fractions off any pattern: the positions of 24 to 30, 30 to 200, 30000/1001 to 60.
  for (int i = 1; i < 8; ++i) {
    fractions.push_back(MapOutputFrame(i, {24, 1}, {30, 1}, 100).fraction);
    fractions.push_back(MapOutputFrame(i, {30, 1}, {200, 1}, 100).fraction);
    fractions.push_back(MapOutputFrame(i, {30000, 1001}, {60, 1}, 100).fraction);
  }
  // Every multiple of 1/128, where the mix is exact in whole numbers, and its neighbours.
  for (int j = 1; j < 128; ++j) {
    fractions.push_back(float(j) / 128.0f);
    fractions.push_back(std::nextafter(float(j) / 128.0f, 1.0f));
  }
  for (const BlendPath& path : RunnableBlendPaths()) {
    for (const float fraction : fractions) {
      SCOPED_TRACE(std::string(path.name) + " at " + std::to_string(fraction));
      path.blend(earlier.data(), later.data(), fraction, mixed.data(), int64_t(mixed.size()));
      EXPECT_EQ(FirstMismatch(earlier.data(), later.data(), fraction, mixed.data(), int64_t(mixed.size())), -1);
    }
  }
}

// Vector paths start anywhere and stop anywhere: odd lengths, misaligned starts,
// and never a byte written past the count.
TEST(BlendPaths, HandleMisalignedStartsAndTails) {
  constexpr int64_t kSpan = 200;
  std::vector<uint8_t> earlier(kSpan + 64), later(kSpan + 64);
  for (size_t k = 0; k < earlier.size(); ++k) {
    earlier[k] = uint8_t(k * 37 + 11);
    later[k] = uint8_t(k * 91 + 5);
  }
  // A fraction off every pattern, and one the AVX2 path mixes in whole numbers.
  for (const float fraction : {static_cast<float>(1.0 / 3.0), 0.5f}) {
    for (const BlendPath& path : RunnableBlendPaths()) {
      for (int64_t offset = 0; offset < 33; ++offset) {
        for (int64_t count = 0; count <= kSpan; count += (count < 70 ? 1 : 13)) {
          SCOPED_TRACE(std::string(path.name) + " offset " + std::to_string(offset) + " count " +
                       std::to_string(count));
          std::vector<uint8_t> mixed(kSpan + 64, 0xA5);
          path.blend(earlier.data() + offset, later.data() + offset, fraction, mixed.data() + offset, count);
          ASSERT_EQ(
              FirstMismatch(earlier.data() + offset, later.data() + offset, fraction, mixed.data() + offset, count),
              -1);
          for (size_t k = 0; k < mixed.size(); ++k) {
            if (int64_t(k) < offset || int64_t(k) >= offset + count) {
              ASSERT_EQ(mixed[k], 0xA5) << "byte " << k;
            }
          }
        }
      }
    }
  }
}

TEST(BlendPaths, OfferEveryVectorPathTheProcessorHas) {
  std::vector<std::string> names;
  for (const BlendPath& path : RunnableBlendPaths()) names.emplace_back(path.name);
#if defined(__x86_64__)
  __builtin_cpu_init();
  std::vector<std::string> expected = {"scalar", "sse2"};
  if (__builtin_cpu_supports("avx2")) expected.emplace_back("avx2");
  EXPECT_EQ(names, expected);
#else
  EXPECT_EQ(names, std::vector<std::string>{"scalar"});
#endif
}

}  // namespace
