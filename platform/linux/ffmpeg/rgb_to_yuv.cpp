/*
 * Converts a picture two rows at a time, because each chroma sample averages a 2x2 block that
 * spans both. The height picks one set of integer weights when the converter is built. Convert
 * then walks the row pairs and hands each to the last path RunnableRowPairPaths offers, looked up
 * once per process. The scalar path here also serves the AVX2 one, which calls it for the pixels
 * at the row's edges.
 */
#include "platform/linux/ffmpeg/rgb_to_yuv.h"

#include <new>

extern "C" {
#include <libavutil/frame.h>
}

#include "platform/linux/ffmpeg/rgb_to_yuv_paths.h"

namespace standin {
namespace {

// The AVX2 path has its own constant of this value, and both must agree for equal bytes. The
// largest weight, green in BT.709 luma, is 20127; one more bit would overflow int16_t.
constexpr int kWeightBits = 15;

// The cast truncates toward zero, so the half takes the sign of the value: -3297.9 becomes
// -3298.4, then -3298.
constexpr int16_t Weight(double levels) {
  return static_cast<int16_t>(levels * (1 << kWeightBits) + (levels < 0 ? -0.5 : 0.5));
}

// Y = 16 + 219 L, Cb = 128 + 224 (B - L) / (2 (1 - kb)), Cr = 128 + 224 (R - L) / (2 (1 - kr)),
// with L = kr R + kg G + kb B and R, G, B in 0..1.
constexpr YuvWeights MakeWeights(double kr, double kb) {
  const double kg = 1 - kr - kb, luma = 219.0 / 255, chroma = 224.0 / 255;
  return {Weight(kr * luma),
          Weight(kg * luma),
          Weight(kb * luma),
          Weight(-kr / (2 * (1 - kb)) * chroma),
          Weight(-kg / (2 * (1 - kb)) * chroma),
          Weight(0.5 * chroma),
          Weight(0.5 * chroma),
          Weight(-kg / (2 * (1 - kr)) * chroma),
          Weight(-kb / (2 * (1 - kr)) * chroma)};
}

constexpr YuvWeights kBt709 = MakeWeights(0.2126, 0.0722);
constexpr YuvWeights kBt601 = MakeWeights(0.299, 0.114);

// BT.709 white: the weights 5983 + 20127 + 2032 make 28142, times 255 plus both offsets, shifted
// by 15, gives 235; black gives 16.
uint8_t Luma(const YuvWeights& w, const uint8_t* bgr) {
  return static_cast<uint8_t>(
      (w.yr * bgr[2] + w.yg * bgr[1] + w.yb * bgr[0] + (16 << kWeightBits) + (1 << (kWeightBits - 1))) >> kWeightBits);
}

// From the sums of four pixels: two more bits to drop for the mean.
uint8_t Chroma(int16_t wr, int16_t wg, int16_t wb, int r, int g, int b) {
  // Blue at its full sum of 1020 moves Cb by 112 levels at most, so the total stays positive and
  // fits an int.
  constexpr int kBits = kWeightBits + 2;
  return static_cast<uint8_t>((wr * r + wg * g + wb * b + (128 << kBits) + (1 << (kBits - 1))) >> kBits);
}

RowPairFunction* WidestPath() {
  static RowPairFunction* const widest = RunnableRowPairPaths().back().convert;
  return widest;
}

}  // namespace

const YuvWeights& WeightsFor(bool bt709) { return bt709 ? kBt709 : kBt601; }

void ConvertRowPairScalar(const YuvWeights& weights, const uint8_t* upper, const uint8_t* lower, int from, int width,
                          uint8_t* upperLuma, uint8_t* lowerLuma, uint8_t* cb, uint8_t* cr) {
  for (int x = from; x < width; x += 2) {
    const uint8_t* a = upper + 3 * x;
    const uint8_t* b = lower + 3 * x;
    upperLuma[x] = Luma(weights, a);
    upperLuma[x + 1] = Luma(weights, a + 3);
    lowerLuma[x] = Luma(weights, b);
    lowerLuma[x + 1] = Luma(weights, b + 3);
    const int blue = a[0] + a[3] + b[0] + b[3];
    const int green = a[1] + a[4] + b[1] + b[4];
    const int red = a[2] + a[5] + b[2] + b[5];
    cb[x / 2] = Chroma(weights.ur, weights.ug, weights.ub, red, green, blue);
    cr[x / 2] = Chroma(weights.vr, weights.vg, weights.vb, red, green, blue);
  }
}

std::span<const RowPairPath> RunnableRowPairPaths() {
  static constexpr RowPairPath kPaths[] = {
    {"scalar", ConvertRowPairScalar},
#if defined(__x86_64__)
    {"avx2", ConvertRowPairAvx2},
#endif
  };
  std::span<const RowPairPath> paths(kPaths);
#if defined(__x86_64__)
  __builtin_cpu_init();
  // Keeps only the scalar entry, which relies on its being first in the table.
  if (!__builtin_cpu_supports("avx2")) paths = paths.first(1);
#endif
  return paths;
}

RgbToYuv::RgbToYuv(int width, int height) : width_(width), height_(height), weights_(WeightsFor(UsesBt709(height))) {}

HRESULT RgbToYuv::Create(int width, int height, std::unique_ptr<RgbToYuv>* converter) {
  // On this return `*converter` keeps what it held; a failed allocation leaves it null.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0) return E_INVALIDARG;
  converter->reset(new (std::nothrow) RgbToYuv(width, height));
  return *converter ? S_OK : E_OUTOFMEMORY;
}

void RgbToYuv::Convert(const uint8_t* top, ptrdiff_t stride, AVFrame* frame) const {
  RowPairFunction* const convert = WidestPath();
  for (int row = 0; row < height_; row += 2) {
    const uint8_t* upper = top + row * stride;
    uint8_t* luma = frame->data[0] + ptrdiff_t{row} * frame->linesize[0];
    convert(weights_, upper, upper + stride, 0, width_, luma, luma + frame->linesize[0],
            frame->data[1] + ptrdiff_t{row / 2} * frame->linesize[1],
            frame->data[2] + ptrdiff_t{row / 2} * frame->linesize[2]);
  }
}

}  // namespace standin
