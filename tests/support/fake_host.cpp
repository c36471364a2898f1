/*
 * Implements the host callbacks as plain functions that serve the one live FakeHost. The
 * constructor fills in the job, hooks the callbacks into it and registers the object as active;
 * each callback then writes its log entry and answers from the host's scripted members. Returned
 * pictures and samples stay owned by the host, in frames and audio.
 */
#include "tests/support/fake_host.h"

#include <cstring>

namespace pump_test {
namespace {

// The callbacks get no context argument and find their host here, so only one FakeHost may live at
// a time, and no callback may run after its destructor.
FakeHost* active = nullptr;

void* GetVideo(int32_t frame, uint32_t format) {
  FakeHost& host = *active;
  host.log.push_back("video " + std::to_string(frame) + (format == 0 ? "" : " format " + std::to_string(format)));
  // The request is logged before this answer, so frames reported as missing appear in the log too.
  if (host.missingFrames.count(frame)) return nullptr;
  const int32_t width = host.job.width > 0 ? host.job.width : 0;
  const int32_t height = host.job.height > 0 ? host.job.height : 0;
  // The extra byte keeps the vector from being empty, so a job without width or height still gets
  // a non-null pointer and is not mistaken for a missing frame.
  std::vector<uint8_t> bytes(size_t(width) * height * 3 + 1);
  if (host.paint) {
    host.paint(frame, bytes.data());
  } else {
    for (int32_t r = 0; r < height; ++r)
      std::memset(bytes.data() + size_t(r) * width * 3, host.frameByte(frame, r), size_t(width) * 3);
  }
  // The pump holds at most two frames at a time; older ones may go.
  if (host.frames.size() >= 4) host.frames.erase(host.frames.begin());
  // Moving a vector keeps its heap block, so pointers handed out earlier stay valid while frames
  // grows or shifts, until their own entry is erased.
  host.frames.push_back(std::move(bytes));
  return host.frames.back().data();
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t format) {
  FakeHost& host = *active;
  // *read is examined before it is written: a caller that did not set it to 0 leaves a mark in the
  // log. Formats are logged only when they differ from the usual one, 1 here and 0 for video.
  host.log.push_back("audio " + std::to_string(start) + "+" + std::to_string(length) +
                     (*read == 0 ? "" : " read not preset") + (format == 1 ? "" : " format " + std::to_string(format)));
  const int32_t delivered = host.audioRead(length);
  if (delivered < 0) return nullptr;
  *read = delivered;
  // Without a sound, sample s of channel c is s * 4 + c, so a test can tell slices apart.
  const int32_t channels = host.job.audioChannels > 0 ? host.job.audioChannels : 1;
  // The buffer covers the whole length asked for even when less is reported as read, and it is
  // refilled by the next call, which ends the use of the earlier pointer.
  host.audio.assign(size_t(length) * channels, 0);
  for (size_t k = 0; k < host.audio.size(); ++k) {
    const int64_t sampleFrame = int64_t(start) + int64_t(k / channels);
    const int32_t channel = int32_t(k % channels);
    // With two channels and start 100, k = 5 is sample frame 102, channel 1, and holds 102 * 4 + 1
    // = 409. The cast wraps from sample frame 8192 on, where 32768 becomes -32768.
    host.audio[k] = host.sound ? host.sound(sampleFrame, channel) : int16_t(sampleFrame * 4 + channel);
  }
  return host.audio.data();
}

bool IsAbort() {
  FakeHost& host = *active;
  host.log.push_back("abort?");
  // Compares the count before raising it, so 0 means the first call and the default -1 matches
  // none. Only that one call answers true; later ones answer false again.
  return host.abortCalls++ == host.abortAtCall;
}

void ShowProgress(int32_t now, int32_t total) {
  active->log.push_back("progress " + std::to_string(now) + "/" + std::to_string(total));
}

}  // namespace

FakeHost::FakeHost(EventLog& eventLog, int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frameCount,
                   int32_t audioRate, int32_t audioChannels)
    : log(eventLog) {
  job.width = width;
  job.height = height;
  job.rate = rate;
  job.scale = scale;
  job.frameCount = frameCount;
  job.audioRate = audioRate;
  job.audioChannels = audioChannels;
  job.getVideo = GetVideo;
  job.getAudio = GetAudio;
  job.isAbort = IsAbort;
  job.showProgress = ShowProgress;
  active = this;
}

FakeHost::~FakeHost() { active = nullptr; }

}  // namespace pump_test
