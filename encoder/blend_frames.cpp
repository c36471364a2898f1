#include <cstdint>
#include <span>

#include "encoder/blend_frames.h"
#include "encoder/blend_paths.h"

// This file and the vector paths build with -ffp-contract=off: a fused multiply-add
// would round once where the blend rounds each product and the sum.

void BlendFramesScalar(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination,
                       int64_t count) {
  const float weight = 1.0f - fraction;
  for (int64_t k = 0; k < count; ++k) {
    destination[k] = static_cast<uint8_t>(float(later[k]) * fraction + float(earlier[k]) * weight);
  }
}

std::span<const BlendPath> RunnableBlendPaths() {
  static constexpr BlendPath kPaths[] = {
    {"scalar", BlendFramesScalar},
#if defined(__x86_64__)
    {"sse2", BlendFramesSse2},
    {"avx2", BlendFramesAvx2},
#endif
  };
  std::span<const BlendPath> paths(kPaths);
#if defined(__x86_64__)
  __builtin_cpu_init();
  if (!__builtin_cpu_supports("avx2")) paths = paths.first(2);
#endif
  return paths;
}

void BlendFrames(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination, int64_t count) {
  if (count <= 0) return;
  // Chosen once: the pump blends a frame row by row, a thousand calls a frame.
  static const auto widest = RunnableBlendPaths().back().blend;
  widest(earlier, later, fraction, destination, count);
}
