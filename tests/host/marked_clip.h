#pragma once
// Test inputs that carry the built-in timeline's marks (the frame number burnt in, a
// flash with a beep at the start of every second), as raw files for ffmpeg's
// command-line tool to turn into the clip a case needs, and the reader of the number.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

struct MarkedRaw {
  std::string video;  // BGR24, top row first
  std::string audio;  // signed 16-bit, 48 kHz stereo
  int32_t width = 0;
  int32_t height = 0;
  int32_t rate = 0;  // frames per second
  int32_t frames = 0;
};

// Writes frames pictures of the built-in timeline at that size and rate, and its sound
// for as long, into folder.
MarkedRaw WriteMarkedRaw(const std::string& folder, int32_t width, int32_t height, int32_t rate, int32_t frames);

// ffmpeg's input options that read them.
std::vector<std::string> RawVideoInput(const MarkedRaw& raw);
std::vector<std::string> RawAudioInput(const MarkedRaw& raw);

// ffmpeg's command that encodes both into clip with these options (codecs, groups of
// pictures), its conversions from the marked RGB exact.
std::vector<std::string> MarkedClipCommand(const MarkedRaw& raw, const std::vector<std::string>& encoding,
                                           const std::string& clip);

// The number burnt into a picture of a timeline of frameCount frames, read from RGB24
// top row first at the size it was drawn; -1 when it does not read as a number (the
// picture sideways, mirrored, black).
int32_t ReadBurntNumber(const std::vector<uint8_t>& rgb, int32_t width, int32_t height, int32_t frameCount);

// The turning part of a display matrix as a file stores it: a, b, c, d, whole numbers.
using DisplayMatrix = std::array<int32_t, 4>;

// Copies the clip at from into to, stream for stream, with that display matrix on its
// video. False with FFmpeg's reason in error.
bool RemuxWithDisplayMatrix(const std::string& from, const std::string& to, const DisplayMatrix& matrix,
                            std::string* error);
