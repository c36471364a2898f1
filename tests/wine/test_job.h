#pragma once
// A small export job with host callbacks that serve a fixed picture and silence, and
// count how often the plug-in calls them.
#include <string>

#include "abi/host_interface.h"

struct JobCalls {
  int video = 0;
  int audio = 0;
  int abort = 0;
  int progress = 0;
};

// 64 x 48 pixels, 30 frames a second, 15 frames, 48 kHz stereo, written to savePath
// (kept alive by the caller). The counters start at zero.
OutputJob MakeTestJob(const std::wstring& savePath);
const JobCalls& TestJobCalls();
