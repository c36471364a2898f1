#pragma once
// What the plug-in's writer can take, in wavelark-export's words. The checks are the
// writer's own, so a job it would refuse is refused here first, naming the limit.
#include <string>

#include "host/input/frame_source.h"

// Whether the writer takes this picture size, sample rate (Hz) or channel count; false
// with its reason in *error.
bool WriterTakesPicture(int64_t width, int64_t height, std::string* error);
bool WriterTakesSampleRate(int64_t rate, std::string* error);
bool WriterTakesChannels(int64_t channels, std::string* error);

// Whether the writer takes an opened input file's timeline; false with the reason, and
// the option that changes it where there is one, in *error.
bool WriterTakesInputTimeline(const std::string& inputPath, const SourceTimeline& timeline, std::string* error);

// The part of --help that states the limits.
std::string WriterLimitsHelp();
