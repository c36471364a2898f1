/*
 * Builds an export job whose callbacks serve canned data and count their calls. The counters are
 * shared by the whole file and reset by MakeTestJob, so they must be read before the next job is
 * made.
 */
#include "tests/wine/test_job.h"

#include <cstdint>
#include <vector>

namespace {

constexpr int32_t kWidth = 64;
constexpr int32_t kHeight = 48;
constexpr int32_t kAudioRate = 48000;
constexpr int32_t kChannels = 2;

JobCalls calls;

void* GetVideo(int32_t, uint32_t) {
  ++calls.video;
  static std::vector<uint8_t> frame = [] {
    std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * kHeight * 3);
    // The cast wraps at 256, so byte 37 is 259 - 256 = 3 and the picture is a repeating pattern,
    // not a flat colour.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
    return pixels;
  }();
  return frame.data();
}

void* GetAudio(int32_t, int32_t length, int32_t* read, uint32_t) {
  ++calls.audio;
  // One second of stereo, 96000 zero samples; a longer request is reported as 48000 read.
  static std::vector<int16_t> silence(static_cast<size_t>(kAudioRate) * kChannels);
  *read = length < kAudioRate ? length : kAudioRate;
  return silence.data();
}

bool IsAbort() {
  ++calls.abort;
  return false;
}

void ShowProgress(int32_t, int32_t) { ++calls.progress; }

}  // namespace

OutputJob MakeTestJob(const std::wstring& savePath) {
  calls = {};
  OutputJob job = {};
  job.width = kWidth;
  job.height = kHeight;
  job.rate = 30;
  job.scale = 1;
  job.frameCount = 15;
  job.audioRate = kAudioRate;
  job.audioChannels = kChannels;
  job.savePath = savePath.c_str();
  job.getVideo = GetVideo;
  job.getAudio = GetAudio;
  job.isAbort = IsAbort;
  job.showProgress = ShowProgress;
  return job;
}

const JobCalls& TestJobCalls() { return calls; }
