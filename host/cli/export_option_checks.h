#pragma once
// The checks of wavelark-export's option values, each giving the one-line reason a value
// is refused for (the option named first) or nothing when it is taken.
#include <optional>
#include <string>

#include "host/input/frame_source.h"

// --rate, when given, into num/den: at least one frame a second.
std::optional<std::string> CheckRate(const std::string& rate, int32_t* num, int32_t* den);

// The built-in timeline's --size, --rate and length (--frames or --seconds; 10 seconds
// when neither is given) into source.
std::optional<std::string> CheckBuiltinTimeline(const std::string& size, const std::string& rate,
                                                const std::string& frames, const std::string& seconds,
                                                SourceOptions* source);

// An input file's box to fit into (--size) and its cut (--start, --length) into source.
std::optional<std::string> CheckInputCut(const std::string& size, const std::string& start, const std::string& length,
                                         SourceOptions* source);

// --audio-rate and --channels, when given, into source: within the writer's limits.
std::optional<std::string> CheckSound(const std::string& audioRate, const std::string& channels, SourceOptions* source);

// --plugin, when given: a file that can be read.
std::optional<std::string> CheckPlugin(const std::string& path);

// --output: an MP4 name in a folder this user can write in, and neither the input file
// nor the partial file the export writes first.
std::optional<std::string> CheckOutput(const std::string& output, const std::string& input);
