// What the editor's thread waits for a frame of an input file (decoding, conversion to
// the editor's form, the copy), to set beside what encoding the frame costs and beside
// the built-in timeline's frame. The input is 10 s of 1920x1080 at 30 fps, 20 Mbit/s
// H.264 of a grainy picture, made with ffmpeg's command-line tool.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "host/frame_source.h"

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

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  if (!CameraFile().empty()) unlink(CameraFile().c_str());
  return 0;
}
