// FlipRows and BlendFrames on 1920x1080 frames streamed from memory, beside a plain
// memcpy of the same bytes. Each role cycles through frames that together exceed the
// last-level cache, so every pass reads and writes main memory. Bytes per second count
// one frame per iteration (the bytes a frame hands on to the writer).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "encoder/blend_frames.h"
#include "encoder/blend_paths.h"
#include "encoder/frame_pump_math.h"

namespace {

constexpr int32_t kWidth = 1920;
constexpr int32_t kHeight = 1080;
constexpr size_t kFrameBytes = size_t(kWidth) * kHeight * 3;
constexpr size_t kFramesPerRole = 8;  // 50 MB a role, three times a 16 MB cache

struct Frames {
  std::vector<std::vector<uint8_t>> frames;
  explicit Frames(uint8_t seed) : frames(kFramesPerRole, std::vector<uint8_t>(kFrameBytes)) {
    for (auto& frame : frames) {
      for (size_t k = 0; k < frame.size(); ++k) frame[k] = uint8_t(k * 131 + seed++);
    }
  }
  uint8_t* operator[](size_t n) { return frames[n % kFramesPerRole].data(); }
};

Frames& Earlier() {
  static Frames frames(1);
  return frames;
}
Frames& Later() {
  static Frames frames(2);
  return frames;
}
Frames& Destination() {
  static Frames frames(3);
  return frames;
}

void Memcpy(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    std::memcpy(Destination()[n], Earlier()[n], kFrameBytes);
    benchmark::ClobberMemory();
    ++n;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void Flip(benchmark::State& state) {
  size_t n = 0;
  for (auto _ : state) {
    FlipRows(Earlier()[n], Destination()[n], kWidth, kHeight);
    benchmark::ClobberMemory();
    ++n;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

void Blend(benchmark::State& state, BlendFunction* blend, float fraction) {
  size_t n = 0;
  for (auto _ : state) {
    blend(Earlier()[n], Later()[n], fraction, Destination()[n], int64_t(kFrameBytes));
    benchmark::ClobberMemory();
    ++n;
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFrameBytes));
}

// At 0.8, a fraction off every pattern, and at one half, the fraction of every blended
// frame from 30 to 60 fps, which a vector path may mix in whole numbers.
void RegisterBlends() {
  for (const auto& [fraction, suffix] : {std::pair{0.8f, ""}, {0.5f, "/half"}}) {
    benchmark::RegisterBenchmark((std::string("BlendFrames") + suffix).c_str(), Blend, &BlendFrames, fraction)
        ->Unit(benchmark::kMillisecond);
    for (const BlendPath& path : RunnableBlendPaths()) {
      benchmark::RegisterBenchmark((std::string("BlendFrames/") + path.name + suffix).c_str(), Blend, path.blend,
                                   fraction)
          ->Unit(benchmark::kMillisecond);
    }
  }
}

}  // namespace

BENCHMARK(Memcpy)->Unit(benchmark::kMillisecond);
BENCHMARK(Flip)->Name("FlipRows")->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  RegisterBlends();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
