// encoder_alone_bench WIDTH HEIGHT RATE BITRATE FRAMES VIDEO.yuv [AUDIO.pcm]
// The floor under a whole export: FRAMES pictures of YUV 4:2:0, already converted,
// through the stand-in writer's own H.264 encoder (libx264 through libavcodec, opened
// with the writer's settings), the packets thrown away. The file holds a loop of a few
// frames, mapped and handed to the encoder without a copy, as whole_export_bench loops
// its RGB frames. With AUDIO.pcm (48 kHz stereo 16-bit, as whole_export_bench makes it)
// the same length of sound goes through the writer's AAC encoder at the plug-in's default
// 128 kbit/s, framed as the writer frames it, on a thread beside the pictures. Prints
// the wall seconds of the encoding.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "platform/linux/ffmpeg/media_encoder.h"
#include "platform/linux/ffmpeg/pcm_framer.h"

namespace {

constexpr int kSoundRate = 48000;
constexpr int kSoundChannels = 2;
constexpr UINT32 kSoundBytesPerSecond = 16000;  // 128 kbit/s

// The frames live in the mapping: the encoder's reference to one frees nothing.
void KeepMapping(void*, uint8_t*) {}

// Encodes `seconds` of the PCM file's sound, or fails; the packets are thrown away.
bool EncodeSound(const char* path, double seconds) {
  const int descriptor = open(path, O_RDONLY);
  struct stat status {};
  if (descriptor < 0 || fstat(descriptor, &status) != 0) return false;
  const int64_t wanted = int64_t(seconds * kSoundRate) * kSoundChannels * 2;
  const size_t bytes = size_t(std::min<int64_t>(wanted, status.st_size));
  void* mapped = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, descriptor, 0);
  close(descriptor);
  if (mapped == MAP_FAILED) return false;
  std::unique_ptr<standin::MediaEncoder> encoder;
  const standin::AudioStreamFormat format{kSoundRate, kSoundChannels, kSoundBytesPerSecond};
  AVFrame* frame = av_frame_alloc();
  bool encoded = frame != nullptr && SUCCEEDED(standin::OpenAacEncoder(format, &encoder));
  if (encoded) {
    frame->format = AV_SAMPLE_FMT_FLTP;
    frame->nb_samples = encoder->Context()->frame_size;
    frame->sample_rate = kSoundRate;
    encoded = av_channel_layout_copy(&frame->ch_layout, &encoder->Context()->ch_layout) == 0 &&
              av_frame_get_buffer(frame, 0) == 0;
  }
  const auto discard = [](AVPacket*) { return S_OK; };
  standin::PcmFramer framer(kSoundChannels);
  framer.Append(static_cast<const int16_t*>(mapped), int64_t(bytes) / (kSoundChannels * 2));
  for (int64_t at = 0; encoded && framer.Buffered() > 0;) {
    const auto take = int(std::min<int64_t>(framer.Buffered(), encoder->Context()->frame_size));
    encoded = av_frame_make_writable(frame) == 0;
    if (!encoded) break;
    frame->nb_samples = take;
    frame->pts = at;
    framer.Take(take, reinterpret_cast<float* const*>(frame->extended_data));
    at += take;
    encoded = SUCCEEDED(encoder->Encode(frame, discard));
  }
  encoded = encoded && SUCCEEDED(encoder->Encode(nullptr, discard));
  av_frame_free(&frame);
  munmap(mapped, bytes);
  return encoded;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 7 && argc != 8) {
    std::fprintf(stderr, "usage: %s WIDTH HEIGHT RATE BITRATE FRAMES VIDEO.yuv [AUDIO.pcm]\n", argv[0]);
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
  // The sound on a thread of its own, beside the pictures, as the writer encodes it.
  bool soundEncoded = true;
  std::jthread sound;  // joined on every way out
  if (argc == 8) sound = std::jthread([&] { soundEncoded = EncodeSound(argv[7], double(frames) / rate); });
  std::unique_ptr<standin::MediaEncoder> encoder;
  // As the FFmpeg personality encodes: an average bitrate held close, B-frames, CABAC.
  const standin::VideoStreamFormat format{width, height, rate, 1,    bitrate, standin::kH264High,
                                          true,  0,      0,    true, true,    true};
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
  if (sound.joinable()) sound.join();
  if (!soundEncoded) {
    std::fprintf(stderr, "cannot encode the sound of %s\n", argv[7]);
    return 1;
  }
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  std::printf("%.3f\n", took.count());
  munmap(mapped, size_t(status.st_size));
  return 0;
}
