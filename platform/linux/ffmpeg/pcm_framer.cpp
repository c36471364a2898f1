#include "platform/linux/ffmpeg/pcm_framer.h"

namespace standin {

void PcmFramer::Append(const int16_t* interleaved, int64_t sampleFrames) {
  samples_.insert(samples_.end(), interleaved, interleaved + sampleFrames * channels_);
  position_ += sampleFrames;
}

void PcmFramer::AppendSilence(int64_t sampleFrames) {
  samples_.insert(samples_.end(), static_cast<std::size_t>(sampleFrames * channels_), int16_t{0});
  position_ += sampleFrames;
}

void PcmFramer::Take(int64_t sampleFrames, float* const* planes) {
  const int16_t* from = samples_.data() + read_;
  for (int64_t i = 0; i < sampleFrames; ++i)
    for (int c = 0; c < channels_; ++c) planes[c][i] = static_cast<float>(*from++) * (1.0f / 32768.0f);
  read_ += static_cast<std::size_t>(sampleFrames * channels_);
  // Taken samples are dropped once they outweigh the rest, so the store stays about one frame long.
  if (read_ > samples_.size() / 2) {
    samples_.erase(samples_.begin(), samples_.begin() + static_cast<std::ptrdiff_t>(read_));
    read_ = 0;
  }
}

}  // namespace standin
