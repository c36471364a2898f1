/*
 * Connects an output job's plain function callbacks to the bound source and progress display. The
 * callbacks take no context argument, so the binding and progress live in file-level variables and
 * only one export can be bound at a time. BindExport must run before the job's callbacks are used.
 */
#include "host/host_callbacks.h"

#include <signal.h>

namespace {

ExportBinding gBinding{};
volatile sig_atomic_t gInterrupted = 0;
int32_t gStoppedAt = -1;
int32_t gLastFrame = -1;
int32_t gTotal = -1;

// Does no more than set a flag, as little else is allowed inside a signal handler; IsAbort acts on
// it later.
void OnInterrupt(int) { gInterrupted = 1; }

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
  if (!gInterrupted) return false;
  // The first check after the interrupt fixes the frame, so later progress does not change it.
  if (gStoppedAt < 0) gStoppedAt = gLastFrame;
  return true;
}

void ShowProgress(int32_t now, int32_t total) {
  if (now > gLastFrame) gLastFrame = now;
  gTotal = total;
  gBinding.progress->Show(now, total);
}

}  // namespace

// gInterrupted is not reset, so an interrupt that came before binding still stops the export.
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

void StopOnInterrupt() {
  struct sigaction action {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

bool Interrupted() { return gInterrupted != 0; }
int32_t StoppedAtFrame() { return gStoppedAt; }
int32_t ProgressTotal() { return gTotal; }
