#pragma once
// The OutputJob the stand-in editor hands the plug-in, with its four callbacks bound to
// one source for the length of an export. The ABI's callbacks carry no context, so the
// binding is process-wide: one export at a time. isAbort answers true once a stop signal
// has come (host/stop_signals.h).
#include <cstdint>
#include <functional>

#include "abi/host_interface.h"
#include "host/input/frame_source.h"
#include "host/run/progress_line.h"

struct ExportBinding {
  const FrameSource* source;
  SourceHandle* handle;
  ProgressLine* progress;
  // Called at the first progress, once the plug-in's writer has made its file; may be none.
  std::function<void()> writingBegan = nullptr;
};

OutputJob BindExport(const ExportBinding& binding, const SourceTimeline& timeline, const WCHAR* savePath);

// The output frame for which isAbort first answered true: the frames before it were
// handed over. -1 while it has not.
int32_t StoppedAtFrame();
// The total that showProgress has been given, -1 before its first call.
int32_t ProgressTotal();
