#pragma once
// The raw pictures of a test clip: BGR24 frames, top row first, whose top half is grey at
// a level of each frame's own and whose bottom half is black, so that a decoded frame
// tells which frame it is and which way up it came.
#include <cstdint>
#include <string>

// Writes frames such frames of width x height into path, frame i at level(i).
void WriteLevelFrames(const std::string& path, int32_t width, int32_t height, int32_t frames, int (*level)(int32_t));
