#pragma once
// The row-pair conversions behind RgbToYuv. Each processor-specific path gives exactly
// the bytes of the plain one; the tests hold every path the processor can run to that.
#include <cstdint>
#include <span>

namespace standin {

// Limited-range Y, Cb and Cr as sums of R, G and B weighted in units of 2^-15 of a
// level. Luma is one pixel's; chroma is the mean of a 2x2 block's, from the block's sums.
struct YuvWeights {
  int16_t yr, yg, yb;
  int16_t ur, ug, ub;
  int16_t vr, vg, vb;
};

// BT.709 for true, BT.601 for false.
const YuvWeights& WeightsFor(bool bt709);

// The 2x2 blocks of two rows of `width` pixels (B, G, R bytes) from pixel `from` on:
// two rows of luma, one of each chroma. `width` and `from` are even.
using RowPairFunction = void(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from, int width,
                             uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr);

struct RowPairPath {
  const char* name;
  RowPairFunction* convert;
};

// The paths this processor can run, the plain one first and the widest last.
std::span<const RowPairPath> RunnableRowPairPaths();

void ConvertRowPairScalar(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from, int width,
                          uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr);
// x86-64 only, and only where the processor has AVX2: sixteen pixels a step, the rest plain.
void ConvertRowPairAvx2(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from, int width,
                        uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr);

}  // namespace standin
