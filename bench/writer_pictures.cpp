// writer_pictures WIDTH HEIGHT SOURCE_RATE RATE VIDEO.raw OUT.yuv
// The pictures a whole export of whole_export_bench's raw loop hands the H.264 encoder,
// as YUV 4:2:0, so that encoder_alone_bench encodes exactly what a whole export encodes:
// each output frame's source frame, or where RATE falls between two the blend of both
// (the pump's own mapping and blend), converted by the writer's own conversion. The raw
// file holds a loop of B,G,R frames, bottom row first; OUT.yuv gets one loop of output
// frames (the loop's length times RATE / SOURCE_RATE), the last blending into the first.
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

extern "C" {
#include <libavutil/frame.h>
}

#include "encoder/blend_frames.h"
#include "encoder/frame_pump_math.h"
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
  AVFrame* frame = av_frame_alloc();
  if (out == nullptr || frame == nullptr) return 1;
  frame->format = AV_PIX_FMT_YUV420P;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) return 1;
  std::vector<uint8_t> blended(frameBytes);
  for (int32_t i = 0; i < outputs; ++i) {
    // One source frame past the loop, so the last output frame blends into the first.
    const FrameMapping map = MapOutputFrame(i, sourceRate, rate, loop + 1);
    const uint8_t* picture = raw.data() + size_t(map.sourceIndex % loop) * frameBytes;
    if (rate.numerator != sourceRate.numerator && map.fraction > 0.001f && map.nextIndex != map.sourceIndex) {
      BlendFrames(picture, raw.data() + size_t(map.nextIndex % loop) * frameBytes, map.fraction, blended.data(),
                  int64_t(frameBytes));
      picture = blended.data();
    }
    converter->Convert(picture + (size_t(height) - 1) * rowBytes, -ptrdiff_t(rowBytes), frame);
    for (int plane = 0; plane < 3; ++plane) {
      const int rows = plane == 0 ? height : height / 2, bytes = plane == 0 ? width : width / 2;
      for (int row = 0; row < rows; ++row)
        if (std::fwrite(frame->data[plane] + ptrdiff_t(row) * frame->linesize[plane], 1, size_t(bytes), out) !=
            size_t(bytes))
          return 1;
    }
  }
  av_frame_free(&frame);
  return std::fclose(out) == 0 ? 0 : 1;
}
