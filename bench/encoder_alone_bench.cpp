// encoder_alone_bench WIDTH HEIGHT RATE BITRATE FRAMES VIDEO.yuv
// The floor under a whole export: FRAMES pictures of YUV 4:2:0, already converted,
// through the stand-in writer's own H.264 encoder (libx264 through libavcodec, opened
// with the writer's settings), the packets thrown away. The file holds a loop of a few
// frames, mapped and handed to the encoder without a copy, as whole_export_bench loops
// its RGB frames; prints the wall seconds of the encoding.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "platform/linux/media/media_encoder.h"

namespace {

// The frames live in the mapping: the encoder's reference to one frees nothing.
void KeepMapping(void*, uint8_t*) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT RATE BITRATE FRAMES VIDEO.yuv\n", argv[0]);
    return 2;
  }
  const int width = std::atoi(argv[1]), height = std::atoi(argv[2]), rate = std::atoi(argv[3]);
  const auto bitrate = UINT32(std::atol(argv[4]));
  const int frames = std::atoi(argv[5]);
  const size_t lumaBytes = size_t(width) * size_t(height), chromaBytes = lumaBytes / 4;
  const size_t pictureBytes = lumaBytes + 2 * chromaBytes;
  const int descriptor = open(argv[6], O_RDONLY);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0 || size_t(status.st_size) < pictureBytes) {
    std::fprintf(stderr, "cannot read %s\n", argv[6]);
    return 1;
  }
  const size_t looped = size_t(status.st_size) / pictureBytes;
  void* mapped = mmap(nullptr, size_t(status.st_size), PROT_READ, MAP_SHARED, descriptor, 0);
  close(descriptor);
  if (mapped == MAP_FAILED) return 1;
  auto* bytes = static_cast<uint8_t*>(mapped);

  // As in the writer: libx264's closing statistics would only fill the terminal.
  av_log_set_level(AV_LOG_QUIET);
  const auto start = std::chrono::steady_clock::now();
  std::unique_ptr<standin::MediaEncoder> encoder;
  // As the FFmpeg personality encodes: constant bitrate, B-frames, CABAC.
  const standin::VideoStreamFormat format{width, height, rate, 1, bitrate, eAVEncH264VProfile_High, true, true, true};
  if (FAILED(standin::OpenH264Encoder(format, &encoder))) {
    std::fprintf(stderr, "cannot open the encoder\n");
    return 1;
  }
  const auto discard = [](AVPacket*) { return S_OK; };
  for (int i = 0; i < frames; ++i) {
    AVFrame* frame = av_frame_alloc();
    if (frame == nullptr) return 1;
    uint8_t* picture = bytes + size_t(i) % looped * pictureBytes;
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = width;
    frame->height = height;
    frame->buf[0] = av_buffer_create(picture, pictureBytes, KeepMapping, nullptr, AV_BUFFER_FLAG_READONLY);
    frame->data[0] = picture;
    frame->data[1] = picture + lumaBytes;
    frame->data[2] = picture + lumaBytes + chromaBytes;
    frame->linesize[0] = width;
    frame->linesize[1] = frame->linesize[2] = width / 2;
    frame->pts = int64_t(i) * standin::kVideoTicksPerSecond / rate;
    const HRESULT encoded = frame->buf[0] ? encoder->Encode(frame, discard) : E_OUTOFMEMORY;
    av_frame_free(&frame);
    if (FAILED(encoded)) return 1;
  }
  if (FAILED(encoder->Encode(nullptr, discard))) return 1;
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  munmap(mapped, size_t(status.st_size));
  return 0;
}
