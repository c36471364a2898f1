// writer_pictures WIDTH HEIGHT SOURCE_RATE RATE VIDEO.raw OUT.yuv
// The pictures a whole export of whole_export_bench's raw loop hands the H.264 encoder,
// as YUV 4:2:0, so that encoder_alone_bench encodes exactly what a whole export encodes:
// each output frame's source frame, or where RATE falls between two the blend of both
// (the pump's own mapping and blend), converted by the writer's own conversion, a half
// blend of its neighbours made again as the mean of their YUV as the writer does. The raw
// file holds a loop of B,G,R frames, bottom row first; OUT.yuv gets one loop of output
// frames (the loop's length times RATE / SOURCE_RATE), the last blending into the first.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "encoder/blend_frames.h"
#include "encoder/frame_pump_math.h"
#include "platform/linux/ffmpeg/half_blend.h"
#include "platform/linux/ffmpeg/rgb_to_yuv.h"

namespace {

std::vector<uint8_t> ReadWhole(const char* path) {
  std::vector<uint8_t> bytes;
  if (FILE* file = std::fopen(path, "rb")) {
    uint8_t chunk[1 << 16];
    for (size_t got; (got = std::fread(chunk, 1, sizeof chunk, file)) > 0;)
      bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT SOURCE_RATE RATE VIDEO.raw OUT.yuv\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
  const FrameRate sourceRate{std::atoi(argv[3]), 1}, rate{std::atoi(argv[4]), 1};
  const std::vector<uint8_t> raw = ReadWhole(argv[5]);
  const size_t rowBytes = size_t(width) * 3, frameBytes = rowBytes * size_t(height);
  std::unique_ptr<standin::RgbToYuv> converter;
  if (frameBytes == 0 || raw.size() < frameBytes || sourceRate.numerator <= 0 || rate.numerator <= 0 ||
      FAILED(standin::RgbToYuv::Create(width, height, &converter))) {
    std::fprintf(stderr, "cannot read %s as frames of %dx%d, or the rates are not above 0\n", argv[5], width, height);
    return 1;
  }
  const auto loop = int32_t(raw.size() / frameBytes);
  const int32_t outputs = int32_t(int64_t{loop} * rate.numerator / sourceRate.numerator);
  FILE* out = std::fopen(argv[6], "wb");
  if (out == nullptr) return 1;
  // Output frame i's RGB and YUV; each is written once the frame after it is known, since
  // the writer encodes a half blend of its neighbours as the mean of their YUV.
  struct Output {
    std::vector<uint8_t> rgb;
    AVFrame* yuv;
  };
  Output window[3];
  for (Output& o : window) {
    o.rgb.resize(frameBytes);
    o.yuv = av_frame_alloc();
    if (o.yuv == nullptr) return 1;
    o.yuv->format = AV_PIX_FMT_YUV420P;
    o.yuv->width = width;
    o.yuv->height = height;
    if (av_frame_get_buffer(o.yuv, 0) < 0) return 1;
  }
  const auto write = [&](const AVFrame* frame) {
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? height : height / 2, bytes = plane == 0 ? width : width / 2;
      for (int row = 0; row < rows; ++row)
        if (std::fwrite(frame->data[plane] + ptrdiff_t(row) * frame->linesize[plane], 1, size_t(bytes), out) !=
            size_t(bytes))
          return false;
    }
    return true;
  };
  for (int32_t i = 0; i < outputs; ++i) {
    Output& now = window[i % 3];
    // One source frame past the loop, so the last output frame blends into the first.
    const FrameMapping map = MapOutputFrame(i, sourceRate, rate, loop + 1);
    const uint8_t* picture = raw.data() + size_t(map.sourceIndex % loop) * frameBytes;
    if (rate.numerator != sourceRate.numerator && map.fraction > 0.001f && map.nextIndex != map.sourceIndex)
      BlendFrames(picture, raw.data() + size_t(map.nextIndex % loop) * frameBytes, map.fraction, now.rgb.data(),
                  int64_t(frameBytes));
    else
      std::copy(picture, picture + frameBytes, now.rgb.begin());
    converter->Convert(now.rgb.data() + (size_t(height) - 1) * rowBytes, -ptrdiff_t(rowBytes), now.yuv);
    if (i == 0) continue;
    Output& middle = window[(i - 1) % 3];
    if (i >= 2) {
      const Output& before = window[(i - 2) % 3];
      if (standin::IsHalfBlend(before.rgb.data(), middle.rgb.data(), now.rgb.data(), frameBytes))
        standin::AverageYuvInto(*before.yuv, *now.yuv, middle.yuv);
    }
    if (!write(middle.yuv)) return 1;
  }
  if (outputs > 0 && !write(window[(outputs - 1) % 3].yuv)) return 1;
  for (Output& o : window) av_frame_free(&o.yuv);
  return std::fclose(out) == 0 ? 0 : 1;
}
