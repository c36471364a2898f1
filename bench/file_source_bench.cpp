// What the editor's thread waits for a frame of an input file (decoding, conversion to
// the editor's form, the copy), to set beside what encoding the frame costs and beside
// the built-in timeline's frame. The input is 10 s of 1920x1080 at 30 fps, 20 Mbit/s
// H.264 of a grainy picture, made with ffmpeg's command-line tool.
//
// And the whole sound of a clip whose 1 s of sound starts far after its 1 s of picture,
// read as the plug-in reads it at 30 fps: time and the most memory held, which should
// grow with the offset no faster than the silence handed over.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>

#include "host/input/frame_source.h"

namespace {

const std::string& CameraFile() {
  static const std::string path = [] {
    std::string made = "/tmp/wavelark-file-source-bench-" + std::to_string(getpid()) + ".mp4";
    std::string command =
        "ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i "
        "'testsrc2=size=1920x1080:rate=30,noise=alls=8:allf=t' -t 10 -c:v libx264 -preset faster -b:v 20M -y " +
        made;
    return std::system(command.c_str()) == 0 ? made : std::string();
  }();
  return path;
}

void FileFrames(benchmark::State& state) {
  SourceOptions options;
  options.inputPath = CameraFile();
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* source = options.inputPath.empty() ? nullptr : kFileSource.open(options, &timeline, &error);
  if (source == nullptr) {
    state.SkipWithError(("cannot open the input: " + error).c_str());
    return;
  }
  int32_t frame = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(kFileSource.getVideo(source, frame));
    frame = (frame + 1) % timeline.frameCount;
  }
  state.SetItemsProcessed(state.iterations());
  kFileSource.close(source);
}
BENCHMARK(FileFrames)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(5.0);

const std::string& LateSoundFile(int64_t offsetSeconds) {
  static std::map<int64_t, std::string> made;
  std::string& path = made[offsetSeconds];
  if (path.empty()) {
    std::string name =
        "/tmp/wavelark-late-sound-bench-" + std::to_string(getpid()) + "-" + std::to_string(offsetSeconds) + ".mp4";
    std::string command =
        "ffmpeg -hide_banner -nostdin -loglevel error -f lavfi -i testsrc2=size=64x48:rate=30:duration=1 "
        "-itsoffset " +
        std::to_string(offsetSeconds) +
        " -f lavfi -i sine=sample_rate=48000:duration=1 "
        "-ac 2 -c:v libx264 -c:a aac -y " +
        name;
    if (std::system(command.c_str()) == 0) path = name;
  }
  return path;
}

// In use from the heap, large blocks the allocator maps on their own included.
size_t HeapBytes() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

void LateSound(benchmark::State& state) {
  SourceOptions options;
  options.inputPath = LateSoundFile(state.range(0));
  size_t mostHeld = 0;
  for (auto _ : state) {
    SourceTimeline timeline{};
    std::string error;
    const size_t before = HeapBytes();
    SourceHandle* source = options.inputPath.empty() ? nullptr : kFileSource.open(options, &timeline, &error);
    if (source == nullptr) {
      state.SkipWithError(("cannot open the input: " + error).c_str());
      return;
    }
    const int32_t slice = timeline.audioRate * timeline.scale / timeline.rate;
    for (int32_t start = 0;; start += slice) {
      int32_t read = 0;
      if (kFileSource.getAudio(source, start, slice, &read) == nullptr) break;
      mostHeld = std::max(mostHeld, HeapBytes() - std::min(before, HeapBytes()));
    }
    kFileSource.close(source);
  }
  state.counters["held_MB"] = static_cast<double>(mostHeld) / 1048576.0;
}
BENCHMARK(LateSound)->Arg(60)->Arg(150)->Arg(300)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!CameraFile().empty()) unlink(CameraFile().c_str());
  for (int64_t offset : {60, 150, 300})
    if (!LateSoundFile(offset).empty()) unlink(LateSoundFile(offset).c_str());
  return 0;
}
