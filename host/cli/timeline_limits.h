#pragma once
// What the plug-in's writer can take, in wavelark-export's words. The checks are the
// writer's own, so a job it would refuse is refused here first, naming the limit.
#include <optional>
#include <string>

#include "host/input/frame_source.h"

// Why the writer would refuse this picture size, sample rate (Hz) or channel count.
std::optional<std::string> PictureRefusal(int64_t width, int64_t height);
std::optional<std::string> SampleRateRefusal(int64_t rate);
std::optional<std::string> ChannelsRefusal(int64_t channels);

// Why the writer would refuse an opened input file's timeline, with the option that
// changes it where there is one.
std::optional<std::string> InputTimelineRefusal(const std::string& inputPath, const SourceTimeline& timeline);

// The part of --help that states the limits.
std::string WriterLimitsHelp();
