#pragma once
// The processor-specific paths behind BlendFrames. Each gives exactly the bytes of
// the plain one; the tests hold every path the processor can run to that.
#include <cstdint>
#include <span>

using BlendFunction = void(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination,
                           int64_t count);

struct BlendPath {
  const char* name;
  BlendFunction* blend;
};

// The paths this processor can run, the plain one first and the widest last.
std::span<const BlendPath> RunnableBlendPaths();

void BlendFramesScalar(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination,
                       int64_t count);
// x86-64 only: SSE2 is part of the architecture; AVX2 only where the processor has it.
void BlendFramesSse2(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination, int64_t count);
void BlendFramesAvx2(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination, int64_t count);
