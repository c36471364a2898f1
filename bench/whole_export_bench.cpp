// whole_export_bench: a host that runs whole exports through Wavelark.so's table, with
// its frames and sound made in memory, and the same frames and sound as raw streams
// for ffmpeg's command-line tool (whole_export_vs_ffmpeg.sh runs both).
//
//   whole_export_bench export LIBRARY OUT.mp4 FRAMES   prints the export's wall seconds
//   whole_export_bench video FRAMES                     B,G,R frames, top row first, to stdout
//   whole_export_bench audio FRAMES                     48 kHz stereo s16le PCM to stdout
#include <dlfcn.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "plugin/host_interface.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr int32_t kRate = 30;
constexpr int32_t kAudioRate = 48000;
constexpr int32_t kChannels = 2;
constexpr int32_t kTextureSize = 2048;  // power of two: coordinates wrap with a mask

// A textured picture that moves two pixels right and one down a frame: work for the
// encoder's motion search and its residual coding alike.
class MovingPattern {
 public:
  MovingPattern() : texture_(size_t(kTextureSize) * kTextureSize * 3) {
    uint32_t seed = 2463534242u;
    for (int32_t y = 0; y < kTextureSize; ++y)
      for (int32_t x = 0; x < kTextureSize; ++x) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        uint8_t* texel = &texture_[(size_t(y) * kTextureSize + size_t(x)) * 3];
        const double wave = 64.0 * std::sin(x * 0.031) * std::cos(y * 0.023);
        texel[0] = uint8_t(std::lround(128.0 + wave + double(seed & 15)));
        texel[1] = uint8_t(std::lround(128.0 - wave * 0.5 + double((seed >> 8) & 15)));
        texel[2] = uint8_t((x + y) & 0xff);
      }
  }

  // Frame k into `bytes`, rows top first or bottom first.
  void Paint(int32_t frame, uint8_t* bytes, bool bottomFirst) const {
    for (int32_t r = 0; r < kHeight; ++r) {
      const int32_t y = bottomFirst ? kHeight - 1 - r : r;
      const int32_t sourceY = (y + frame) & (kTextureSize - 1);
      const int32_t sourceX = (2 * frame) & (kTextureSize - 1);
      const uint8_t* row = &texture_[size_t(sourceY) * kTextureSize * 3];
      uint8_t* target = bytes + size_t(r) * kWidth * 3;
      const int32_t first = std::min(kWidth, kTextureSize - sourceX);
      std::memcpy(target, row + size_t(sourceX) * 3, size_t(first) * 3);
      std::memcpy(target + size_t(first) * 3, row, size_t(kWidth - first) * 3);
    }
  }

 private:
  std::vector<uint8_t> texture_;
};

int16_t Sound(int64_t sampleFrame, int32_t channel) {
  return int16_t(6000.0 * std::sin(double(sampleFrame) * (440.0 + 220.0 * channel) * 2.0 * M_PI / kAudioRate));
}

// The host's side of one export: two frame buffers, since a blend asks for two frames
// before it copies either.
struct Host {
  MovingPattern pattern;
  std::vector<uint8_t> frames[2] = {std::vector<uint8_t>(size_t(kWidth) * kHeight * 3),
                                    std::vector<uint8_t>(size_t(kWidth) * kHeight * 3)};
  int next = 0;
  std::vector<int16_t> audio;
};

Host* host = nullptr;

void* GetVideo(int32_t frame, uint32_t) {
  std::vector<uint8_t>& bytes = host->frames[host->next];
  host->next ^= 1;
  host->pattern.Paint(frame, bytes.data(), true);
  return bytes.data();
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t) {
  host->audio.resize(size_t(length) * kChannels);
  for (int32_t s = 0; s < length; ++s)
    for (int32_t c = 0; c < kChannels; ++c) host->audio[size_t(s) * kChannels + c] = Sound(start + s, c);
  *read = length;
  return host->audio.data();
}

bool IsAbort() { return false; }
void ShowProgress(int32_t, int32_t) {}

int Export(const char* library, const std::string& out, int32_t frames) {
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  const auto get = handle ? reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable"))
                          : nullptr;
  if (!get) {
    std::fprintf(stderr, "cannot load %s\n", library);
    return 1;
  }
  Host made;
  host = &made;
  const std::u16string path(out.begin(), out.end());
  OutputJob job{};
  job.width = kWidth;
  job.height = kHeight;
  job.rate = kRate;
  job.scale = 1;
  job.frameCount = frames;
  job.audioRate = kAudioRate;
  job.audioChannels = kChannels;
  job.savePath = reinterpret_cast<const WCHAR*>(path.c_str());
  job.getVideo = GetVideo;
  job.getAudio = GetAudio;
  job.isAbort = IsAbort;
  job.showProgress = ShowProgress;
  const auto start = std::chrono::steady_clock::now();
  const bool ran = get()->runExport(&job);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!ran) {
    std::fprintf(stderr, "the export failed\n");
    return 1;
  }
  std::printf("%.3f\n", took.count());
  return 0;
}

int WriteVideo(int32_t frames) {
  MovingPattern pattern;
  std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 3);
  for (int32_t k = 0; k < frames; ++k) {
    pattern.Paint(k, bytes.data(), false);
    if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return 1;
  }
  return 0;
}

int WriteAudio(int32_t frames) {
  const int64_t sampleFrames = int64_t(frames) * kAudioRate / kRate;
  std::vector<int16_t> samples(size_t(sampleFrames) * kChannels);
  for (int64_t s = 0; s < sampleFrames; ++s)
    for (int32_t c = 0; c < kChannels; ++c) samples[size_t(s) * kChannels + c] = Sound(s, c);
  return std::fwrite(samples.data(), sizeof(int16_t), samples.size(), stdout) == samples.size() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "export" && argc == 5) return Export(argv[2], argv[3], std::atoi(argv[4]));
  if (mode == "video" && argc == 3) return WriteVideo(std::atoi(argv[2]));
  if (mode == "audio" && argc == 3) return WriteAudio(std::atoi(argv[2]));
  std::fprintf(stderr, "usage: %s export LIBRARY OUT.mp4 FRAMES | video FRAMES | audio FRAMES\n", argv[0]);
  return 2;
}
