#include "host/input/picture_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

struct Orientation {
  const char* filters;  // empty: as stored
  const char* note;
  bool transposed;  // width and height swap
};

// The display matrix maps a stored pixel (x, y) to (a x + c y, b x + d y) on screen,
// a = m[0], b = m[1], c = m[3], d = m[4], with y counted downwards as picture rows are:
// the phones' portrait matrix (a 0, b 1, c -1, d 0) sends the right edge to the bottom,
// a clockwise turn. A right-angle turn, with or without a mirror, leaves one of the two
// pairs zero; a turn between right angles goes to the nearest.
Orientation OrientationOf(const int32_t* m) {
  if (m == nullptr) return {"", "", false};
  const double a = m[0], b = m[1], c = m[3], d = m[4];
  if (std::abs(a) + std::abs(d) >= std::abs(b) + std::abs(c)) {
    if (a >= 0 && d >= 0) return {"", "", false};
    if (a < 0 && d >= 0) return {"hflip", "mirrored as its display matrix says", false};
    if (a >= 0) return {"vflip", "turned upside down as its display matrix says", false};
    return {"hflip,vflip", "turned 180° as its display matrix says", false};
  }
  if (b > 0 && c < 0) return {"transpose=dir=clock", "turned 90° clockwise as its display matrix says", true};
  if (b < 0 && c > 0) return {"transpose=dir=cclock", "turned 90° counter-clockwise as its display matrix says", true};
  // (x, y) to (y, x), or to (-y, -x): a mirror image across one diagonal or the other.
  if (b > 0) return {"transpose=dir=cclock_flip", "turned 90° and mirrored as its display matrix says", true};
  return {"transpose=dir=clock_flip", "turned 90° and mirrored as its display matrix says", true};
}

int32_t EvenNearest(double size) { return std::max(2, 2 * static_cast<int32_t>(std::lround(size / 2.0))); }

// The matrix a player reads the picture with; an unstated one is guessed by size, as
// players and our own writer do (BT.709 from 720 lines up, BT.601 below).
const char* MatrixName(AVColorSpace matrix, int32_t height) {
  switch (matrix) {
    case AVCOL_SPC_BT709:
      return "bt709";
    case AVCOL_SPC_BT470BG:
    case AVCOL_SPC_SMPTE170M:
      return "bt601";
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
      return "bt2020";
    case AVCOL_SPC_SMPTE240M:
      return "smpte240m";
    case AVCOL_SPC_FCC:
      return "fcc";
    default:
      return height >= 720 ? "bt709" : "bt601";
  }
}

bool FullRangeFormat(AVPixelFormat format) {
  return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P ||
         format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

void Add(std::string* text, const std::string& part) {
  if (!text->empty()) *text += ", ";
  *text += part;
}

}  // namespace

PicturePlan MakePicturePlan(const PictureFacts& facts, FitBox fit) {
  PicturePlan plan;
  std::string chain;
  if (facts.interlaced) {
    // One picture for each picture, so times and counts stay the file's.
    chain = "bwdif=mode=send_frame:parity=auto:deint=all,";
    Add(&plan.note, "deinterlaced");
  }
  double shownWidth = facts.width, shownHeight = facts.height;
  const bool square = facts.aspectNum <= 0 || facts.aspectDen <= 0 || facts.aspectNum == facts.aspectDen;
  if (!square) shownWidth = facts.width * static_cast<double>(facts.aspectNum) / facts.aspectDen;
  const Orientation turn = OrientationOf(facts.displayMatrix);
  const bool fitted = fit.width > 0 && fit.height > 0;
  if (fitted) {
    // Scaled before the turn, so the box is turned too. Rounding to even stays inside
    // an even box.
    const double boxWidth = turn.transposed ? fit.height : fit.width;
    const double boxHeight = turn.transposed ? fit.width : fit.height;
    const double factor = std::min(boxWidth / shownWidth, boxHeight / shownHeight);
    shownWidth *= factor;
    shownHeight *= factor;
  }
  const int32_t width = EvenNearest(shownWidth);
  const int32_t height = EvenNearest(shownHeight);
  char text[160];
  if (fitted && (width != facts.width || height != facts.height)) {
    std::snprintf(text, sizeof text, "scaled from %dx%d to %dx%d to fit in %dx%d", facts.width, facts.height, width,
                  height, fit.width, fit.height);
    Add(&plan.note, text);
  } else if (!square) {
    std::snprintf(text, sizeof text, "scaled from %dx%d to %dx%d for its %d:%d pixels", facts.width, facts.height,
                  width, height, facts.aspectNum, facts.aspectDen);
    Add(&plan.note, text);
  } else if (width != facts.width || height != facts.height) {
    std::snprintf(text, sizeof text, "scaled from %dx%d to %dx%d (H.264 takes even sizes)", facts.width, facts.height,
                  width, height);
    Add(&plan.note, text);
  }
  const bool full =
      facts.range == AVCOL_RANGE_JPEG || (facts.range != AVCOL_RANGE_MPEG && FullRangeFormat(facts.format));
  // libswscale's fast path: within 2 of the exact colour on flat areas, and at 1080p
  // 2.4 ms of CPU a frame against 34 with accurate rounding and full chroma
  // interpolation, time the editor's thread would wait.
  std::snprintf(text, sizeof text, "scale=w=%d:h=%d:in_color_matrix=%s:in_range=%s:flags=bicubic,format=bgr24", width,
                height, MatrixName(facts.matrix, facts.height), full ? "full" : "limited");
  chain += text;
  if (*turn.filters != '\0') {
    chain = chain + "," + turn.filters;
    Add(&plan.note, turn.note);
  }
  plan.filters = chain;
  plan.width = turn.transposed ? height : width;
  plan.height = turn.transposed ? width : height;
  if (facts.transfer == AVCOL_TRC_SMPTE2084 || facts.transfer == AVCOL_TRC_ARIB_STD_B67)
    plan.warning = std::string("the picture is HDR (") + (facts.transfer == AVCOL_TRC_SMPTE2084 ? "PQ" : "HLG") +
                   " transfer); its values are taken as they are, without tone mapping, so it looks flatter and "
                   "darker than on an HDR display";
  return plan;
}
