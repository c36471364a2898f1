#pragma once
// RGB24 (blue, green, red bytes) to YUV 4:2:0 in limited range, with the BT.709 matrix
// for pictures of 720 lines or more and BT.601 below, as players assume for those sizes.
#include <cstddef>
#include <cstdint>
#include <memory>

#include "standin/win32_types.h"

struct AVFrame;
struct SwsContext;

namespace standin {

// True for the BT.709 matrix, false for BT.601.
inline bool UsesBt709(int height) { return height >= 720; }

class RgbToYuv {
 public:
  static HRESULT Create(int width, int height, std::unique_ptr<RgbToYuv>* converter);
  ~RgbToYuv();

  // `top` is the picture's top row; rows are `stride` bytes apart (negative: upwards in memory).
  // `frame` is a YUV 4:2:0 frame of the same size with its buffers allocated.
  void Convert(const uint8_t* top, ptrdiff_t stride, AVFrame* frame) const;

 private:
  RgbToYuv() = default;
  SwsContext* context_ = nullptr;
  int height_ = 0;
};

}  // namespace standin
