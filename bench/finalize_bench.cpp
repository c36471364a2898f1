// finalize_bench SECONDS OUT.mp4 [BITRATE]
// Exports SECONDS of 1920x1080 at 30 fps with 48 kHz stereo sound through the stand-in
// sink writer, as the plug-in's frame pump feeds it, and prints the whole export's time
// and Finalize's, each as a share of the export: all of Finalize, and its finishing alone
// (after the encoders have drained the frames still queued and the last fragment is on
// the disk: the fast-start copy, its sync and the rename). The pictures are made in
// memory (a gradient that moves), so the figures are the writer's own.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/media_types.h"
#include "mf.h"
#include "platform/testing/fault_control.h"

namespace {

constexpr UINT32 kWidth = 1920;
constexpr UINT32 kHeight = 1080;
constexpr LONGLONG kFrameDuration = 333'333;  // 100-ns units at 30 fps
constexpr UINT32 kAudioRate = 48'000;
constexpr UINT32 kSamplesPerFrame = kAudioRate / 30;

bool WriteSample(IMFSinkWriter* writer, DWORD stream, const void* bytes, DWORD size, LONGLONG time) {
  IMFMediaBuffer* buffer = nullptr;
  IMFSample* sample = nullptr;
  BYTE* data = nullptr;
  bool ok = SUCCEEDED(MFCreateMemoryBuffer(size, &buffer)) && SUCCEEDED(buffer->Lock(&data, nullptr, nullptr));
  if (ok) {
    std::copy_n(static_cast<const BYTE*>(bytes), size, data);
    buffer->Unlock();
    buffer->SetCurrentLength(size);
    ok = SUCCEEDED(MFCreateSample(&sample)) && SUCCEEDED(sample->AddBuffer(buffer)) &&
         SUCCEEDED(sample->SetSampleTime(time)) && SUCCEEDED(sample->SetSampleDuration(kFrameDuration)) &&
         SUCCEEDED(writer->WriteSample(stream, sample));
  }
  Release(sample);
  Release(buffer);
  return ok;
}

// Declares H.264 and AAC with their RGB24 and PCM inputs and begins writing.
bool Begin(IMFSinkWriter* writer, UINT32 bitrate, DWORD* video, DWORD* audio) {
  const UINT64 size = (UINT64{kWidth} << 32) | kHeight, rate = (UINT64{30} << 32) | 1;
  IMFMediaType* types[4] = {
      Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Video}, {&MF_MT_SUBTYPE, MFVideoFormat_H264}},
           {{&MF_MT_FRAME_SIZE, size}, {&MF_MT_FRAME_RATE, rate}},
           {{&MF_MT_AVG_BITRATE, bitrate},
            {&MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive},
            {&MF_MT_MPEG2_PROFILE, eAVEncH264VProfile_High}}),
      Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Video}, {&MF_MT_SUBTYPE, MFVideoFormat_RGB24}},
           {{&MF_MT_FRAME_SIZE, size}, {&MF_MT_FRAME_RATE, rate}},
           {{&MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive}, {&MF_MT_DEFAULT_STRIDE, kWidth * 3}}),
      Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Audio}, {&MF_MT_SUBTYPE, MFAudioFormat_AAC}}, {},
           {{&MF_MT_AUDIO_SAMPLES_PER_SECOND, kAudioRate},
            {&MF_MT_AUDIO_NUM_CHANNELS, 2},
            {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, 16'000}}),
      Type({{&MF_MT_MAJOR_TYPE, MFMediaType_Audio}, {&MF_MT_SUBTYPE, MFAudioFormat_PCM}}, {},
           {{&MF_MT_AUDIO_SAMPLES_PER_SECOND, kAudioRate},
            {&MF_MT_AUDIO_NUM_CHANNELS, 2},
            {&MF_MT_AUDIO_BITS_PER_SAMPLE, 16},
            {&MF_MT_AUDIO_BLOCK_ALIGNMENT, 4},
            {&MF_MT_AUDIO_AVG_BYTES_PER_SECOND, kAudioRate * 4}}),
  };
  const bool ok = SUCCEEDED(writer->AddStream(types[0], video)) &&
                  SUCCEEDED(writer->SetInputMediaType(*video, types[1], nullptr)) &&
                  SUCCEEDED(writer->AddStream(types[2], audio)) &&
                  SUCCEEDED(writer->SetInputMediaType(*audio, types[3], nullptr)) && SUCCEEDED(writer->BeginWriting());
  for (IMFMediaType*& type : types) Release(type);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: %s SECONDS OUT.mp4 [BITRATE]\n", argv[0]);
    return 2;
  }
  const int frames = std::atoi(argv[1]) * 30;
  const std::string out = argv[2];
  const UINT32 bitrate = argc > 3 ? UINT32(std::atol(argv[3])) : 8'000'000;
  std::vector<BYTE> picture(size_t(kWidth) * kHeight * 3);
  std::vector<int16_t> tone(size_t(kSamplesPerFrame) * 2);

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) return 1;
  const std::u16string url(out.begin(), out.end());
  IMFSinkWriter* writer = nullptr;
  DWORD video = 0, audio = 0;
  bool ok = SUCCEEDED(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, &writer)) &&
            Begin(writer, bitrate, &video, &audio);
  for (int k = 0; ok && k < frames; ++k) {
    for (size_t row = 0; row < kHeight; ++row)
      std::fill_n(picture.begin() + std::ptrdiff_t(row * kWidth * 3), kWidth * 3, BYTE((row + size_t(k) * 4) & 0xff));
    for (size_t s = 0; s < kSamplesPerFrame; ++s) {
      const double t = double(size_t(k) * kSamplesPerFrame + s) / kAudioRate;
      tone[2 * s] = tone[2 * s + 1] = int16_t(8000 * std::sin(2 * 3.14159265358979 * 440 * t));
    }
    ok = WriteSample(writer, video, picture.data(), DWORD(picture.size()), k * kFrameDuration) &&
         WriteSample(writer, audio, tone.data(), DWORD(tone.size() * 2), k * kFrameDuration);
  }
  // Finalize syncs the fragments the drain completes, the last one, then the copy: the
  // sync before the copy's ends the drain.
  std::vector<Clock::time_point> syncs;
  standin::testing::RunOnCall("SinkWriter::FileSync", 0, [&] { syncs.push_back(Clock::now()); });
  const auto finalizing = Clock::now();
  ok = writer && SUCCEEDED(writer->Finalize()) && ok;
  const auto finished = Clock::now();
  Release(writer);
  MFShutdown();
  const double total = std::chrono::duration<double>(finished - start).count();
  const double finalize = std::chrono::duration<double>(finished - finalizing).count();
  const Clock::time_point drained = syncs.size() >= 2 ? syncs[syncs.size() - 2] : finalizing;
  const double finishing = std::chrono::duration<double>(finished - drained).count();
  std::printf("media=%.0fs export=%.3fs finalize=%.3fs (%.2f%%) finishing=%.3fs (%.2f%%)\n", frames / 30.0, total,
              finalize, 100.0 * finalize / total, finishing, 100.0 * finishing / total);
  return ok ? 0 : 1;
}
