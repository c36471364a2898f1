/*
 * Fills a job from the timeline and gives it four plain functions that reach the source through
 * gBinding. BindExport sets that binding and clears the marks of an earlier export, so it comes
 * before any callback. ShowProgress records the newest frame, and IsAbort takes that as the
 * stopping point.
 */
#include "host/run/host_callbacks.h"

#include "host/run/stop_signals.h"

namespace {

ExportBinding gBinding{};
int32_t gStoppedAt = -1;
int32_t gLastFrame = -1;
int32_t gTotal = -1;

void* GetVideo(int32_t frame, uint32_t) {
  return const_cast<uint8_t*>(gBinding.source->getVideo(gBinding.handle, frame));
}

void* GetAudio(int32_t start, int32_t length, int32_t* read, uint32_t) {
  int32_t got = 0;
  const int16_t* samples = gBinding.source->getAudio(gBinding.handle, start, length, &got);
  if (read != nullptr) *read = got;
  return const_cast<int16_t*>(samples);
}

bool IsAbort() {
  if (!StopRequested()) return false;
  // Later calls keep the frame once it is set, even if progress goes on afterwards.
  if (gStoppedAt < 0) gStoppedAt = gLastFrame;
  return true;
}

void ShowProgress(int32_t now, int32_t total) {
  if (now > gLastFrame) gLastFrame = now;
  // A negative gTotal marks the first call, so this test has to come before the assignment below.
  if (gTotal < 0 && gBinding.writingBegan) gBinding.writingBegan();
  gTotal = total;
  gBinding.progress->Show(now, total);
}

}  // namespace

OutputJob BindExport(const ExportBinding& binding, const SourceTimeline& timeline, const WCHAR* savePath) {
  gBinding = binding;
  gStoppedAt = -1;
  gLastFrame = -1;
  gTotal = -1;
  OutputJob job{};
  job.width = timeline.width;
  job.height = timeline.height;
  job.rate = timeline.rate;
  job.scale = timeline.scale;
  job.frameCount = timeline.frameCount;
  job.audioRate = timeline.audioRate;
  job.audioChannels = timeline.audioChannels;
  job.savePath = savePath;
  job.getVideo = GetVideo;
  job.getAudio = GetAudio;
  job.isAbort = IsAbort;
  job.showProgress = ShowProgress;
  return job;
}

int32_t StoppedAtFrame() { return gStoppedAt; }
int32_t ProgressTotal() { return gTotal; }
