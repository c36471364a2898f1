#pragma once
// The streams an input file holds, as -v lists them before the export: what the file
// brings, beside what the timeline takes of it.
#include <string>
#include <vector>

// One line a stream: "0 video h264 (High) 1920x1080, 29.97 fps", "1 audio aac (LC)
// 48000 Hz, 2 channels", "2 subtitle mov_text". false with a one-line reason.
bool DescribeInputStreams(const std::string& path, std::vector<std::string>* lines, std::string* error);
