// The built-in timeline's cost per frame and per audio slice, to set beside what encoding
// the same frame costs: making a 1920x1080 frame must stay far below encoding it.
#include <benchmark/benchmark.h>

#include <string>

#include "host/input/frame_source.h"

namespace {

void BuiltinFrames(benchmark::State& state) {
  SourceOptions options;
  options.width = static_cast<int32_t>(state.range(0));
  options.height = static_cast<int32_t>(state.range(1));
  options.rate = 60;
  options.frameCount = 3600;
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* source = kBuiltinSource.open(options, &timeline, &error);
  int32_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kBuiltinSource.getVideo(source, frame));
    frame = (frame + 1) % timeline.frameCount;
  }
  state.SetItemsProcessed(state.iterations());
  state.SetBytesProcessed(state.iterations() * int64_t{timeline.width} * timeline.height * 3);
  kBuiltinSource.close(source);
}
BENCHMARK(BuiltinFrames)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMicrosecond);

// One output frame's slice of sound at 60 fps, 48 kHz stereo.
void BuiltinAudioSlices(benchmark::State& state) {
  SourceOptions options;
  options.rate = 60;
  options.frameCount = 3600;
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* source = kBuiltinSource.open(options, &timeline, &error);
  int32_t start = 0;
  for (auto _ : state) {
    int32_t read = 0;
    benchmark::DoNotOptimize(kBuiltinSource.getAudio(source, start, 800, &read));
    start = (start + 800) % (48000 * 60);
  }
  state.SetItemsProcessed(state.iterations());
  kBuiltinSource.close(source);
}
BENCHMARK(BuiltinAudioSlices)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
