#pragma once
// wavelark-export --check-windows: whether Windows' own encoders and sink writer, as
// Microsoft documents them, would take this job. One line a limit with what to change,
// then the plug-in's own set-up run under the stand-in writer's Windows personality,
// stopped before its first frame. Nothing is written at the output.
#include <string>
#include <vector>

#include "abi/host_interface.h"
#include "encoder/encode_plan.h"
#include "host/cli/export_options.h"

struct WindowsLimitLine {
  bool taken;
  std::string text;  // "AAC 320 kbps: Windows' AAC encoder takes at most 192 kbps; ..."
};

// Each limit of Windows' AAC and H.264 encoders against the job and its plan.
std::vector<WindowsLimitLine> WindowsLimitLines(const OutputJob& job, const EncodePlan& plan);

// Prints the lines and the set-up's answer; kExitExported when Windows would take the
// job, kExitExportFailed when not, kExitUsage when the job or the plug-in cannot be had.
int CheckWindows(ExportOptions options);
