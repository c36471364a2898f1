#pragma once
// Re-cuts 16-bit interleaved PCM, arriving in slices of any length, into the AAC
// encoder's frames of planar floats.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace standin {

class PcmFramer {
 public:
  explicit PcmFramer(int channels) : channels_(channels) {}

  void Append(const int16_t* interleaved, int64_t sampleFrames);
  void AppendSilence(int64_t sampleFrames);
  // Sample frames appended so far, silence included.
  int64_t Position() const { return position_; }
  int64_t Buffered() const { return static_cast<int64_t>(samples_.size() - read_) / channels_; }
  // Moves the next `sampleFrames` (at most Buffered()) into one float plane per channel,
  // scaled to -1..1.
  void Take(int64_t sampleFrames, float* const* planes);

 private:
  int channels_;
  int64_t position_ = 0;
  std::vector<int16_t> samples_;
  std::size_t read_ = 0;  // samples_ before this index are taken
};

}  // namespace standin
