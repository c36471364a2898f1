#pragma once
// What the plug-in asks of the writer for one job, worked out by its own plan from the
// job and the settings it loaded (the run's plan): the line -v shows before the export.
#include <string>

#include "abi/host_interface.h"
#include "encoder/encode_plan.h"

// "H.264 1920x1080 at 30/1 fps, 300 frames, 8000 kbit/s; AAC 48000 Hz, 2 channels, 128 kbit/s"
std::string DescribeWriterSettings(const OutputJob& job, const EncodePlan& plan);
