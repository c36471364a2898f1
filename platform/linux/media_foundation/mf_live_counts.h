#pragma once
// Process-wide counts of what the stand-in Media Foundation has alive.
#include <atomic>

namespace standin {

struct MediaLiveCounts {
  std::atomic<int> startups{0};
  std::atomic<int> objects{0};
  std::atomic<int> writers{0};
};

MediaLiveCounts& LiveCounts();

}  // namespace standin
