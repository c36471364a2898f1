// whole_export_bench: a host that runs whole exports through Wavelark.so's table. Its
// frames and sound are made beforehand into two raw files that ffmpeg's command-line
// tool reads as well (whole_export_vs_ffmpeg.sh runs both); the host maps them and
// hands out pointers into them, as an editor hands out frames it holds in memory.
// The video file holds a loop of a few frames that the export plays round and round
// (ffmpeg reads it with -stream_loop), so a long 2160p export needs no 2160p file of
// its own length.
//
//   whole_export_bench make WIDTH HEIGHT FRAMES SECONDS VIDEO.raw AUDIO.pcm
//       FRAMES B,G,R frames, bottom row first; SECONDS of 48 kHz stereo s16le PCM
//   whole_export_bench export LIBRARY OUT.mp4 WIDTH HEIGHT RATE FRAMES VIDEO.raw AUDIO.pcm
//       an export of FRAMES frames at RATE fps; prints the export's wall seconds
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "abi/host_interface.h"

namespace {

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

  // Frame k of a width x height picture into `bytes`, rows bottom first (the host's order).
  void Paint(int32_t frame, int32_t width, int32_t height, uint8_t* bytes) const {
    for (int32_t r = 0; r < height; ++r) {
      const int32_t y = height - 1 - r;
      const uint8_t* row = &texture_[size_t((y + frame) & (kTextureSize - 1)) * kTextureSize * 3];
      uint8_t* target = bytes + size_t(r) * size_t(width) * 3;
      // The texture repeats across pictures wider than it.
      for (int32_t x = 0; x < width;) {
        const int32_t sourceX = (2 * frame + x) & (kTextureSize - 1);
        const int32_t run = std::min(width - x, kTextureSize - sourceX);
        std::memcpy(target + size_t(x) * 3, row + size_t(sourceX) * 3, size_t(run) * 3);
        x += run;
      }
    }
  }

 private:
  std::vector<uint8_t> texture_;
};

int16_t Sound(int64_t sampleFrame, int32_t channel) {
  return int16_t(6000.0 * std::sin(double(sampleFrame) * (440.0 + 220.0 * channel) * 2.0 * M_PI / kAudioRate));
}

// A file mapped read-only for the whole run.
class MappedFile {
 public:
  explicit MappedFile(const char* path) {
    const int descriptor = open(path, O_RDONLY);
    struct stat status {};
    if (descriptor >= 0 && fstat(descriptor, &status) == 0 && status.st_size > 0) {
      size_ = size_t(status.st_size);
      void* mapped = mmap(nullptr, size_, PROT_READ, MAP_SHARED, descriptor, 0);
      bytes_ = mapped == MAP_FAILED ? nullptr : static_cast<uint8_t*>(mapped);
    }
    if (descriptor >= 0) close(descriptor);
  }
  ~MappedFile() {
    if (bytes_) munmap(bytes_, size_);
  }
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  const uint8_t* Bytes() const { return bytes_; }
  size_t Size() const { return size_; }

 private:
  uint8_t* bytes_ = nullptr;
  size_t size_ = 0;
};

constexpr size_t kSampleFrameBytes = size_t(kChannels) * 2;

const MappedFile* video = nullptr;
const MappedFile* audio = nullptr;
size_t frameBytes = 0;

void* GetVideo(int32_t frame, uint32_t) {
  const size_t looped = video->Size() / frameBytes;
  if (frame < 0 || looped == 0) return nullptr;
  return const_cast<uint8_t*>(video->Bytes() + size_t(frame) % looped * frameBytes);
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t) {
  const size_t available = audio->Size() / kSampleFrameBytes;
  if (start < 0 || size_t(start) >= available) return nullptr;
  *read = int32_t(std::min(size_t(length), available - size_t(start)));
  return const_cast<uint8_t*>(audio->Bytes() + size_t(start) * kSampleFrameBytes);
}

bool IsAbort() { return false; }
void ShowProgress(int32_t, int32_t) {}

int Export(const char* library, const std::string& out, int32_t width, int32_t height, int32_t rate, int32_t frames,
           const char* videoPath, const char* audioPath) {
  frameBytes = size_t(width) * size_t(height) * 3;
  const MappedFile videoFile(videoPath);
  const MappedFile audioFile(audioPath);
  if (!videoFile.Bytes() || !audioFile.Bytes() || frameBytes == 0) {
    std::fprintf(stderr, "cannot map %s or %s\n", videoPath, audioPath);
    return 1;
  }
  video = &videoFile;
  audio = &audioFile;
  void* handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
  const auto get =
      handle ? reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable")) : nullptr;
  if (!get) {
    std::fprintf(stderr, "cannot load %s\n", library);
    return 1;
  }
  const std::u16string path(out.begin(), out.end());
  OutputJob job{};
  job.width = width;
  job.height = height;
  job.rate = rate;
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

int Make(int32_t width, int32_t height, int32_t frames, int32_t seconds, const char* videoPath, const char* audioPath) {
  std::FILE* videoOut = std::fopen(videoPath, "wb");
  std::FILE* audioOut = std::fopen(audioPath, "wb");
  bool written = videoOut && audioOut;
  const MovingPattern pattern;
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  for (int32_t k = 0; written && k < frames; ++k) {
    pattern.Paint(k, width, height, bytes.data());
    written = std::fwrite(bytes.data(), 1, bytes.size(), videoOut) == bytes.size();
  }
  const int64_t sampleFrames = int64_t(seconds) * kAudioRate;
  std::vector<int16_t> samples(size_t(sampleFrames) * kChannels);
  for (int64_t s = 0; s < sampleFrames; ++s)
    for (int32_t c = 0; c < kChannels; ++c) samples[size_t(s) * kChannels + c] = Sound(s, c);
  written = written && std::fwrite(samples.data(), sizeof(int16_t), samples.size(), audioOut) == samples.size();
  if (videoOut) written = std::fclose(videoOut) == 0 && written;
  if (audioOut) written = std::fclose(audioOut) == 0 && written;
  return written ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "make" && argc == 8)
    return Make(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]), argv[6], argv[7]);
  if (mode == "export" && argc == 10)
    return Export(argv[2], argv[3], std::atoi(argv[4]), std::atoi(argv[5]), std::atoi(argv[6]), std::atoi(argv[7]),
                  argv[8], argv[9]);
  std::fprintf(stderr,
               "usage: %s make WIDTH HEIGHT FRAMES SECONDS VIDEO.raw AUDIO.pcm\n"
               "       %s export LIBRARY OUT.mp4 WIDTH HEIGHT RATE FRAMES VIDEO.raw AUDIO.pcm\n",
               argv[0], argv[0]);
  return 2;
}
