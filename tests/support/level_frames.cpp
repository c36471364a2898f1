/*
 * Writes the frames one after another with no header between them.
 */
#include "tests/support/level_frames.h"

#include <algorithm>
#include <fstream>
#include <vector>

void WriteLevelFrames(const std::string& path, int32_t width, int32_t height, int32_t frames, int (*level)(int32_t)) {
  std::ofstream out(path, std::ios::binary);
  std::vector<uint8_t> frame(static_cast<size_t>(width) * height * 3);
  for (int32_t i = 0; i < frames; ++i) {
    std::fill(frame.begin(), frame.end(), 0);
    // Expects an even height: a 2x3 frame has 18 bytes, and the grey would end inside its second
    // row.
    std::fill(frame.begin(), frame.begin() + static_cast<std::ptrdiff_t>(frame.size() / 2),
              static_cast<uint8_t>(level(i)));
    out.write(reinterpret_cast<const char*>(frame.data()), static_cast<std::streamsize>(frame.size()));
  }
}
