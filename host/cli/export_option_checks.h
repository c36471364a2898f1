#pragma once
// The checks of wavelark-export's option values: each true when the value is taken, false
// with the one-line reason it is refused for (the option named first) in *error.
#include <string>

#include "host/input/frame_source.h"

// --rate, when given, into num/den: at least one frame a second.
bool CheckRate(const std::string& rate, int32_t* num, int32_t* den, std::string* error);

// The built-in timeline's --size, --rate and length (--frames or --seconds; 10 seconds
// when neither is given) into source.
bool CheckBuiltinTimeline(const std::string& size, const std::string& rate, const std::string& frames,
                          const std::string& seconds, SourceOptions* source, std::string* error);

// An input file's box to fit into (--size) and its cut (--start, --length) into source.
bool CheckInputCut(const std::string& size, const std::string& start, const std::string& length, SourceOptions* source,
                   std::string* error);

// --audio-rate and --channels, when given, into source: within the writer's limits.
bool CheckSound(const std::string& audioRate, const std::string& channels, SourceOptions* source, std::string* error);

// --plugin, when given: a file that can be read.
bool CheckPlugin(const std::string& path, std::string* error);

// --output: an MP4 name in a folder this user can write in, and neither the input file
// nor the partial file the export writes first.
bool CheckOutput(const std::string& output, const std::string& input, std::string* error);
