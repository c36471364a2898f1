// sink_writer_bench RAW WIDTH HEIGHT FRAMES OUT.mp4 [BITRATE]
// Encodes FRAMES raw B,G,R frames (top row first) read from RAW ("-": standard input)
// through the stand-in sink writer at 30 fps, as the plug-in's frame pump feeds it one
// sample at a time, and prints the seconds it took and the process's peak memory.
#include <sys/resource.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/media_types.h"
#include "mf.h"

namespace {

constexpr LONGLONG kFrameDuration = 333'333;  // 100-ns units at 30 fps

bool ReadFully(std::FILE* file, BYTE* into, size_t bytes) { return std::fread(into, 1, bytes, file) == bytes; }

}  // namespace

int main(int argc, char** argv) {
  if (argc < 6) {
    std::fprintf(stderr, "usage: %s RAW WIDTH HEIGHT FRAMES OUT.mp4 [BITRATE]\n", argv[0]);
    return 2;
  }
  const std::string rawPath = argv[1];
  const UINT32 width = UINT32(std::atoi(argv[2])), height = UINT32(std::atoi(argv[3]));
  const int frames = std::atoi(argv[4]);
  const std::string out = argv[5];
  const UINT32 bitrate = argc > 6 ? UINT32(std::atol(argv[6])) : 8'000'000;
  std::FILE* raw = rawPath == "-" ? stdin : std::fopen(rawPath.c_str(), "rb");
  if (raw == nullptr) {
    std::fprintf(stderr, "cannot read %s\n", rawPath.c_str());
    return 1;
  }
  const UINT64 size = (UINT64{width} << 32) | height, rate = (UINT64{30} << 32) | 1;
  const DWORD frameBytes = width * height * 3;

  const auto start = std::chrono::steady_clock::now();
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) return 1;
  const std::u16string url(out.begin(), out.end());
  IMFSinkWriter* writer = nullptr;
  DWORD stream = 0;
  IMFMediaType* output = Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Video}, {&MF_MT_SUBTYPE, MFVideoFormat_H264}},
                              {{&MF_MT_FRAME_SIZE, size}, {&MF_MT_FRAME_RATE, rate}},
                              {{&MF_MT_AVG_BITRATE, bitrate},
                               {&MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive},
                               {&MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High}});
  IMFMediaType* input =
      Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Video}, {&MF_MT_SUBTYPE, MFVideoFormat_RGB24}},
           {{&MF_MT_FRAME_SIZE, size}, {&MF_MT_FRAME_RATE, rate}},
           {{&MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive}, {&MF_MT_DEFAULT_STRIDE, width * 3}});
  bool ok = SUCCEEDED(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, &writer)) &&
            SUCCEEDED(writer->AddStream(output, &stream)) &&
            SUCCEEDED(writer->SetInputMediaType(stream, input, nullptr)) && SUCCEEDED(writer->BeginWriting());
  Release(output);
  Release(input);
  for (int k = 0; ok && k < frames; ++k) {
    IMFMediaBuffer* buffer = nullptr;
    IMFSample* sample = nullptr;
    BYTE* data = nullptr;
    // One copy of each frame into the sample's buffer, as the frame pump makes.
    if (SUCCEEDED(MFCreateMemoryBuffer(frameBytes, &buffer)) && SUCCEEDED(buffer->Lock(&data, nullptr, nullptr))) {
      if (!ReadFully(raw, data, frameBytes)) {
        std::fprintf(stderr, "raw input ended at frame %d\n", k);
        ok = false;
      }
      buffer->Unlock();
      buffer->SetCurrentLength(frameBytes);
      if (SUCCEEDED(MFCreateSample(&sample))) {
        sample->AddBuffer(buffer);
        sample->SetSampleTime(k * kFrameDuration);
        sample->SetSampleDuration(kFrameDuration);
        ok = ok && SUCCEEDED(writer->WriteSample(stream, sample));
      }
    }
    Release(sample);
    Release(buffer);
  }
  ok = writer && SUCCEEDED(writer->Finalize()) && ok;
  Release(writer);
  MFShutdown();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  std::printf("seconds=%.3f maxrss_kb=%ld\n", seconds, usage.ru_maxrss);
  return ok ? 0 : 1;
}
