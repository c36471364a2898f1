// backlog_memory_bench PERSONALITY BOUND FRAMES OUT.mp4
// One whole export through RunExport of FRAMES 3840x2160 frames at 30 fps with 48 kHz
// stereo sound, from a timeline far faster than the encoder: a loop of four pictures
// held in memory and handed out as they are. PERSONALITY is "windows" or "ffmpeg" (the
// stand-in writer's); BOUND is "bound" (the pump as it ships) or "unbound" (the
// writer's statistics refused, so the pump never waits). Prints the frames, the
// export's wall seconds and the process's peak resident memory in MiB.
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "encoder/export_run.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/writer_personality.h"

namespace {

constexpr int32_t kWidth = 3840, kHeight = 2160, kRate = 30;
constexpr int32_t kAudioRate = 48000, kChannels = 2;
constexpr int32_t kLoop = 4;

std::vector<std::vector<uint8_t>> pictures;
std::vector<int16_t> sound;

void* GetVideo(int32_t frame, uint32_t) { return pictures[size_t(frame) % kLoop].data(); }

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t) {
  const int32_t available = int32_t(sound.size() / kChannels);
  if (start < 0 || start >= available) return nullptr;
  *read = std::min(length, available - start);
  return sound.data() + size_t(start) * kChannels;
}

bool IsAbort() { return false; }
void ShowProgress(int32_t, int32_t) {}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s windows|ffmpeg bound|unbound FRAMES OUT.mp4\n", argv[0]);
    return 2;
  }
  const std::string personality = argv[1], bound = argv[2];
  const int32_t frames = std::atoi(argv[3]);
  standin::testing::SetWriterPersonality(personality == "windows" ? standin::WriterPersonality::kWindows
                                                                  : standin::WriterPersonality::kFfmpeg);
  if (bound == "unbound") standin::testing::FailCall("IMFSinkWriter::GetStatistics", 0, E_NOTIMPL);
  // Textured, moving pictures: the encoder has real work.
  for (int32_t k = 0; k < kLoop; ++k) {
    std::vector<uint8_t> bytes(size_t(kWidth) * kHeight * 3);
    uint32_t seed = 2463534242u + uint32_t(k);
    for (size_t at = 0; at < bytes.size(); ++at) {
      seed ^= seed << 13;
      seed ^= seed >> 17;
      seed ^= seed << 5;
      bytes[at] = uint8_t((at / 3 % kWidth + size_t(k) * 8) + (seed & 31));
    }
    pictures.push_back(std::move(bytes));
  }
  sound.resize(size_t(frames / kRate + 1) * kAudioRate * kChannels);
  for (size_t s = 0; s < sound.size(); ++s) sound[s] = int16_t(6000.0 * std::sin(double(s / kChannels) * 0.0576));
  const std::string out = argv[4];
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
  const bool ran = RunExport(&job);
  const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  if (!ran) {
    std::fprintf(stderr, "the export failed\n");
    return 1;
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("%s %s %d frames: %.2f s, peak %.0f MiB\n", personality.c_str(), bound.c_str(), frames, took.count(),
              double(usage.ru_maxrss) / 1024.0);
  return 0;
}
