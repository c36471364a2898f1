/*
 * Answers whether libx264 and FFmpeg's AAC encoder can take a frame size, sample rate or channel
 * count, giving a readable reason on refusal and nullopt on acceptance. The sample rates are read
 * from libavcodec on each call, and the check and its message use the same list, so they cannot
 * disagree. No state is kept between calls.
 */
#include "platform/linux/mf/encoder_limits.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace standin {
namespace {

std::vector<int> AacSampleRates() {
  std::vector<int> rates;
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  // Without the encoder or its list the result stays empty, and AacSampleRateRefusal then refuses
  // every rate.
  if (aac != nullptr && aac->supported_samplerates != nullptr)
    for (const int* rate = aac->supported_samplerates; *rate != 0; ++rate) rates.push_back(*rate);
  std::sort(rates.begin(), rates.end());
  return rates;
}

// Rounds up, since a partly covered macroblock counts whole: 1080 rows give (1080 + 15) / 16 = 68.
uint64_t Macroblocks(uint64_t pixels) { return (pixels + 15) / 16; }

}  // namespace

std::optional<std::string> FrameSizeRefusal(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0)
    return "width and height must be even and above 0 (H.264 at 4:2:0 halves both)";
  // Tested before the macroblock product, which therefore stays at 1024 x 1024 or less and cannot
  // overflow.
  if (width > kMaxVideoSide || height > kMaxVideoSide)
    return "libx264 takes at most " + std::to_string(kMaxVideoSide) + " pixels a side";
  const uint64_t macroblocks = Macroblocks(width) * Macroblocks(height);
  if (macroblocks > kMaxFrameMacroblocks)
    return "that is " + std::to_string(macroblocks) +
           " macroblocks of 16x16, and H.264's highest level (6.2) holds at most " +
           std::to_string(kMaxFrameMacroblocks) + " (8192x4352)";
  return std::nullopt;
}

std::optional<std::string> AacSampleRateRefusal(uint64_t rate) {
  const std::vector<int> rates = AacSampleRates();
  if (std::find(rates.begin(), rates.end(), static_cast<int64_t>(rate)) != rates.end()) return std::nullopt;
  return "the AAC encoder takes " + AacSampleRatesText() + " Hz";
}

std::optional<std::string> AacChannelsRefusal(uint64_t channels) {
  // FFmpeg's AAC encoder has a channel configuration for 1 to 6 and for 8 (7.1), none for 7.
  if ((channels >= 1 && channels <= 6) || channels == 8) return std::nullopt;
  return "the AAC encoder takes 1 to 6 or 8 channels (it has no layout for 7)";
}

std::string AacSampleRatesText() {
  std::string text;
  for (int rate : AacSampleRates()) text += (text.empty() ? "" : ", ") + std::to_string(rate);
  return text;
}

}  // namespace standin
