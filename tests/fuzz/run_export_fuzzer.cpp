// RunExport on the stand-in writer with a hostile job and a hostile host: any field
// value of OutputJob (sizes kept small so a run is quick, the int32 extremes still
// reachable for the plan), any settings within their limits, and callbacks that answer
// null frames, null or short audio, read counts of 0, negative or more than asked, and
// abort at any point. No crash, no sanitizer report, the progress calls in order,
// nothing of Media Foundation left, and whenever RunExport is true the file decodes
// with one picture per video sample the pump wrote (an export of no sample makes none).
#include <fuzzer/FuzzedDataProvider.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "encoder/export_run.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "settings/export_settings.h"
#include "standin/utf16_conversion.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;

// Every output frame costs an encode; no run writes more than this many.
constexpr int32_t kMaxPumpedFrames = 12;
// A host never hands out more audio than this in one block.
constexpr int64_t kMaxAudioBytes = 1 << 20;

constexpr int32_t kExtremes[] = {std::numeric_limits<int32_t>::min(),
                                 -1,
                                 0,
                                 1,
                                 2,
                                 3,
                                 46341,
                                 65536,
                                 1 << 20,
                                 1 << 30,
                                 std::numeric_limits<int32_t>::max() - 1,
                                 std::numeric_limits<int32_t>::max()};

// Mostly a value a host would send, so that runs get past the writer's checks into the
// pump; sometimes any value of [low, high]; now and then an int32 extreme.
template <size_t N>
int32_t Pick(FuzzedDataProvider& data, const int32_t (&usual)[N], int32_t low, int32_t high) {
  const int tier = data.ConsumeIntegralInRange<int>(0, 15);
  if (tier == 0) return data.PickValueInArray(kExtremes);
  if (tier <= 3) return data.ConsumeIntegralInRange<int32_t>(low, high);
  return data.PickValueInArray(usual);
}

constexpr int32_t kUsualSides[] = {2, 8, 16, 24, 32, 48};
constexpr int32_t kUsualRates[] = {24, 25, 30, 60, 30000, 24000, 60000, 120};
constexpr int32_t kUsualScales[] = {1, 1, 1, 1001, 2};
constexpr int32_t kUsualFrameCounts[] = {1, 2, 3, 5, 8, 13};
constexpr int32_t kUsualAudioRates[] = {0, 8000, 16000, 22050, 32000, 44100, 48000, 96000};
constexpr int32_t kUsualChannels[] = {1, 2, 2, 6};

FuzzedDataProvider* input = nullptr;

struct Host {
  OutputJob job{};
  int32_t expectedProgress = 0;
  int32_t progressTotal = -1;
  int64_t frameBytes = 0;
  std::vector<std::unique_ptr<uint8_t[]>> frames;  // the last two blocks stay valid
  std::unique_ptr<uint8_t[]> audio;
};

Host* host = nullptr;

void Fail(const char* what) {
  std::fprintf(stderr, "run_export_fuzzer: %s\n", what);
  std::abort();
}

void* GetVideo(int32_t frame, uint32_t format) {
  if (format != 0 || frame < 0 || (host->job.frameCount > 0 && frame >= host->job.frameCount))
    Fail("getVideo asked out of range");
  if (input->ConsumeIntegralInRange<int>(0, 9) == 0) return nullptr;
  // Exactly one frame, so the sanitizer sees a read past its end.
  const size_t bytes = size_t(host->frameBytes > 0 ? host->frameBytes : 1);
  auto block = std::make_unique<uint8_t[]>(bytes);
  const uint8_t shade = input->ConsumeIntegral<uint8_t>();
  for (size_t k = 0; k < bytes; ++k) block[k] = uint8_t(shade + k * 7);
  if (host->frames.size() >= 2) host->frames.erase(host->frames.begin());
  host->frames.push_back(std::move(block));
  return host->frames.back().get();
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t format) {
  if (format != 1 || read == nullptr || *read != 0 || length <= 0 || start < 0) Fail("getAudio asked wrongly");
  const int channels = host->job.audioChannels > 0 ? host->job.audioChannels : 1;
  switch (input->ConsumeIntegralInRange<int>(0, 6)) {
    case 0:
      return nullptr;
    case 1:
      *read = 0;
      break;
    case 2:
      *read = -input->ConsumeIntegralInRange<int32_t>(1, std::numeric_limits<int32_t>::max());
      break;
    case 3:
      *read = input->ConsumeIntegralInRange<int32_t>(1, length);
      break;
    case 4:
      *read = int32_t(std::min<int64_t>(int64_t(length) + input->ConsumeIntegralInRange<int32_t>(1, 64),
                                        std::numeric_limits<int32_t>::max()));
      break;
    case 5:
      *read = std::numeric_limits<int32_t>::max();
      break;
    default:
      *read = length;
      break;
  }
  // The block holds what was asked for, at most; a pump that reads what was claimed
  // beyond that reads past its end.
  const int64_t frames = std::min<int64_t>(std::max(*read, 0), length);
  const int64_t bytes = frames * channels * 2;
  if (bytes > kMaxAudioBytes) {
    *read = int32_t(kMaxAudioBytes / (int64_t(channels) * 2));
    if (*read <= 0) return nullptr;
  }
  const size_t size = size_t(std::min(bytes, kMaxAudioBytes)) + 1;
  host->audio = std::make_unique<uint8_t[]>(size);
  for (size_t k = 0; k < size; ++k) host->audio[k] = uint8_t(k * 31 + start);
  return host->audio.get();
}

bool IsAbort() { return host->expectedProgress > kMaxPumpedFrames || input->ConsumeIntegralInRange<int>(0, 15) == 0; }

void ShowProgress(int32_t now, int32_t total) {
  if (now != host->expectedProgress) Fail("progress out of order");
  if (host->progressTotal >= 0 && total != host->progressTotal) Fail("progress total changed");
  if (now < 0 || now >= total) Fail("progress beyond the total");
  host->progressTotal = total;
  ++host->expectedProgress;
}

std::string OutputPath() {
  static const ScratchFolder folder("fuzz");
  static const std::string path = (folder.Path() / "fuzz.mp4").string();
  return path;
}

}  // namespace

// libx264 keeps the copies of its parameter strings when it refuses to open an encoder
// (the writer's BeginWriting then fails), and never frees them: its leak, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libx264.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider data(bytes, size);
  input = &data;
  ExportSettingsRecord settings;
  settings.VideoQuality = data.ConsumeIntegralInRange<int32_t>(kMinVideoQuality, kMaxVideoQuality);
  settings.AudioBitrate = data.PickValueInArray(AudioBitrateChoices).value;
  settings.UseTargetSize = data.ConsumeBool();
  settings.TargetSizeMB = data.ConsumeFloatingPointInRange(kMinTargetSizeMB, kMaxTargetSizeMB);
  settings.UseCustomFPS = data.ConsumeBool();
  settings.OutputFPS = data.ConsumeIntegralInRange<int32_t>(kMinOutputFPS, kMaxOutputFPS);
  ExportSettings = settings;

  Host state;
  host = &state;
  OutputJob& job = state.job;
  job.width = Pick(data, kUsualSides, -2, 64);
  job.height = Pick(data, kUsualSides, -2, 64);
  job.rate = Pick(data, kUsualRates, -1, 240000);
  job.scale = Pick(data, kUsualScales, -1, 1001);
  job.frameCount = Pick(data, kUsualFrameCounts, -1, 40);
  job.audioRate = Pick(data, kUsualAudioRates, -1, 192000);
  job.audioChannels = Pick(data, kUsualChannels, -1, 8);
  // Above 2^31 bytes a frame never reaches the host: the plan refuses it.
  const int64_t pixels = job.width > 0 && job.height > 0 ? int64_t(job.width) * job.height : 0;
  state.frameBytes = pixels < (int64_t(1) << 31) ? pixels * 3 : int64_t(1) << 33;
  const std::string path = OutputPath();
  const std::u16string savePath = standin::FromUtf8(path);
  job.savePath = savePath.c_str();
  job.getVideo = GetVideo;
  job.getAudio = GetAudio;
  job.isAbort = IsAbort;
  job.showProgress = ShowProgress;

  std::filesystem::remove(path);
  control::ResetControls();
  const bool exported = RunExport(&job);
  const bool sampled = control::CallCount("IMFSinkWriter::WriteSample") > 0;
  control::TakeMessageBoxes();
  if (control::LiveStartups() != 0 || control::LiveMediaObjects() != 0 || control::LiveSinkWriters() != 0 ||
      control::LiveWriterThreads() != 0)
    Fail("Media Foundation left alive after RunExport");
  // An export of no sample publishes nothing: where there was no file, none is made.
  if (exported && !sampled && std::filesystem::exists(path)) Fail("RunExport made a file of no sample");
  if (exported && sampled) {
    const mp4_probe::File file = mp4_probe::Probe(path);
    if (!file.opened) Fail("RunExport succeeded but the file does not open");
    if (int64_t(file.video.times.size()) > state.expectedProgress) Fail("more video samples than output frames");
    if (state.frameBytes > 0 && file.video.present) {
      const auto pictures = mp4_probe::DecodePictures(path, kMaxPumpedFrames + 2);
      if (pictures.size() != file.video.times.size()) Fail("a video sample in the file does not decode");
    }
  }
  host = nullptr;
  input = nullptr;
  return 0;
}
