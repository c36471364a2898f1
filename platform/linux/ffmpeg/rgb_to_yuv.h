#pragma once
// RGB24 (blue, green, red bytes) to YUV 4:2:0 in limited range, with the BT.709 matrix
// for pictures of 720 lines or more and BT.601 below, as players assume for those sizes.
// Luma is each pixel's, rounded to the nearest level; chroma is that of the mean of each
// 2x2 block, rounded likewise (weights to 2^-15 of a level, so at most 1/100 of a level
// off the exact value before rounding).
#include <cstddef>
#include <cstdint>
#include <memory>

#include "standin/win32_types.h"

struct AVFrame;

namespace standin {

struct YuvWeights;

// True for the BT.709 matrix, false for BT.601.
inline bool UsesBt709(int height) { return height >= 720; }

class RgbToYuv {
 public:
  // `width` and `height` are even, as 4:2:0 needs.
  static HRESULT Create(int width, int height, std::unique_ptr<RgbToYuv>* converter);

  // `top` is the picture's top row; rows are `stride` bytes apart (negative: upwards in memory).
  // `frame` is a YUV 4:2:0 frame of the same size with its buffers allocated.
  void Convert(const uint8_t* top, ptrdiff_t stride, AVFrame* frame) const;

 private:
  RgbToYuv(int width, int height);
  const int width_;
  const int height_;
  const YuvWeights& weights_;
};

}  // namespace standin
