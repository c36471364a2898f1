#pragma once
// How a file's decoded pictures become the editor's: upright as the display matrix
// says, square pixels at even sizes, colours read with the stream's own matrix and range,
// deinterlaced when interlaced. Pure: what the stream states in, a filter chain out.
#include <cstdint>
#include <string>

extern "C" {
#include <libavutil/pixfmt.h>
}

// What the stream states about its pictures.
struct PictureFacts {
  int32_t width = 0;  // stored size, pixels
  int32_t height = 0;
  int32_t aspectNum = 0;  // sample (pixel) aspect ratio; 0: square
  int32_t aspectDen = 1;
  const int32_t* displayMatrix = nullptr;  // nine 16.16 and 2.30 values, or none
  AVPixelFormat format = AV_PIX_FMT_NONE;
  AVColorSpace matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange range = AVCOL_RANGE_UNSPECIFIED;
  AVColorTransferCharacteristic transfer = AVCOL_TRC_UNSPECIFIED;
  bool interlaced = false;
};

// The box a picture is scaled into, aspect kept, as displayed (after any turn); 0 by 0:
// its own size. Both sides even.
struct FitBox {
  int32_t width = 0;
  int32_t height = 0;
};

struct PicturePlan {
  int32_t width = 0;  // the timeline's picture, as displayed
  int32_t height = 0;
  // libavfilter chain from a decoded picture to BGR24, top row first, at that size.
  std::string filters;
  std::string note;     // what was done to the picture, for the timeline line; empty: nothing
  std::string warning;  // what the user should know about the result; empty: nothing
};

PicturePlan MakePicturePlan(const PictureFacts& facts, FitBox fit = {});
