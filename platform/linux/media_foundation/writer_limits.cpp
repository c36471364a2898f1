/*
 * Holds the numeric limits on video and AAC output and words the reason when one is broken. Each
 * refusal function gets plain numbers and the rules in force, and returns nothing when the value
 * is accepted. The limits come from the rules, apart from the side limits, which are fixed, and
 * the AAC sample rates, which fall back on FFmpeg's encoder when the rules list none. The AAC
 * messages take their lists from the same helpers that callers can ask for the accepted values.
 */
#include "standin/writer_limits.h"

#include <algorithm>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "platform/linux/media_foundation/writer_rules.h"

namespace standin {
namespace {

// A list in the rules replaces the encoder's own, which ends with a 0 entry. If the rules list
// nothing and FFmpeg has no such encoder or list, the result is empty and every rate is refused.
// Sorting puts the rates in rising order in messages.
std::vector<uint64_t> AacSampleRates(const WriterRules& rules) {
  std::vector<uint64_t> rates(rules.aacSampleRates.begin(), rules.aacSampleRates.end());
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  if (rates.empty() && aac != nullptr && aac->supported_samplerates != nullptr)
    for (const int* rate = aac->supported_samplerates; *rate != 0; ++rate) rates.push_back(uint64_t(*rate));
  std::sort(rates.begin(), rates.end());
  return rates;
}

// Blocks along one side, with a partly filled block counted whole: 1920 gives 120 and 1080 gives
// 68, so a 1920x1080 frame has 8160.
uint64_t Macroblocks(uint64_t pixels) { return (pixels + 15) / 16; }

// "the AAC encoder" or "Windows' AAC encoder": whose limit it is.
std::string Encoder(const WriterRules& rules, const char* codec) {
  return rules.personality == WriterPersonality::kWindows ? std::string("Windows' ") + codec + " encoder"
                                                          : std::string("the ") + codec + " encoder";
}

// "a, b, c or d".
std::string Alternatives(const std::vector<uint64_t>& values) {
  std::string text;
  // The first value gets no separator, even when it is also the last: one value gives "1", three
  // give "1, 2 or 3".
  for (size_t i = 0; i < values.size(); ++i)
    text += (i == 0 ? "" : i + 1 == values.size() ? " or " : ", ") + std::to_string(values[i]);
  return text;
}

std::string InferredNote(const WriterRules& rules) {
  return rules.levelLimitsInferred ? " (inferred: the levels the encoder lists end there)" : "";
}

}  // namespace

// Takes no rules, so it can run while a type is still being read, before any limit that depends on
// them.
std::optional<std::string> FrameSidesRefusal(uint64_t width, uint64_t height) {
  if (width == 0 || height == 0 || width % 2 != 0 || height % 2 != 0)
    return "width and height must be even and above 0 (H.264 at 4:2:0 halves both)";
  if (width > kMaxVideoSide || height > kMaxVideoSide)
    return "libx264 takes at most " + std::to_string(kMaxVideoSide) + " pixels a side";
  return std::nullopt;
}

std::optional<std::string> FrameSizeRefusal(uint64_t width, uint64_t height, const WriterRules& rules) {
  // Repeated here so that the function also holds for callers who have not checked the sides
  // themselves.
  if (auto sides = FrameSidesRefusal(width, height)) return sides;
  const uint64_t macroblocks = Macroblocks(width) * Macroblocks(height);
  // The bound is inclusive: a frame with exactly the maximum is accepted.
  if (macroblocks <= rules.maxFrameMacroblocks) return std::nullopt;
  if (rules.personality == WriterPersonality::kWindows)
    return "that is " + std::to_string(macroblocks) + " macroblocks of 16x16, and the highest level " +
           Encoder(rules, "H.264") + " lists (" + rules.highestLevel + ") holds at most " +
           std::to_string(rules.maxFrameMacroblocks) + " (" + rules.largestFrame + ")" + InferredNote(rules);
  return "that is " + std::to_string(macroblocks) + " macroblocks of 16x16, and H.264's highest level (" +
         rules.highestLevel + ") holds at most " + std::to_string(rules.maxFrameMacroblocks) + " (" +
         rules.largestFrame + ")";
}

std::optional<std::string> MacroblockRateRefusal(uint64_t width, uint64_t height, uint64_t numerator,
                                                 uint64_t denominator, const WriterRules& rules) {
  // A bound of 0 in the rules means no limit on the rate. A zero denominator is passed over to
  // avoid dividing by it; ReadVideoOutput has already refused such a rate.
  if (rules.maxMacroblocksPerSecond == 0 || denominator == 0) return std::nullopt;
  // For 1920x1080 at 30000/1001 this is 8160 a frame, and 244555.4 a second rounds up to 244556.
  const uint64_t perFrame = Macroblocks(width) * Macroblocks(height);
  // Whole macroblocks a second, rounded up: a rate a hair above the bound is past it.
  const uint64_t perSecond = (perFrame * numerator + denominator - 1) / denominator;
  if (perSecond <= rules.maxMacroblocksPerSecond) return std::nullopt;
  return "that is " + std::to_string(perSecond) + " macroblocks a second, and the highest level " +
         Encoder(rules, "H.264") + " lists (" + rules.highestLevel + ") holds at most " +
         std::to_string(rules.maxMacroblocksPerSecond) + InferredNote(rules);
}

std::optional<std::string> VideoBitrateRefusal(uint64_t bitrate, const WriterRules& rules) {
  // When the rules set the minimum to 0, a bitrate of 0 passes too, and so does a type that gave
  // none.
  if (bitrate >= rules.minVideoBitrate) return std::nullopt;
  return Encoder(rules, "H.264") + "'s MF_MT_AVG_BITRATE must be greater than zero";
}

std::optional<std::string> AacSampleRateRefusal(uint64_t rate, const WriterRules& rules) {
  const std::vector<uint64_t> rates = AacSampleRates(rules);
  if (std::find(rates.begin(), rates.end(), rate) != rates.end()) return std::nullopt;
  return Encoder(rules, "AAC") + " takes " + AacSampleRatesText(rules) + " Hz";
}

std::optional<std::string> AacChannelsRefusal(uint64_t channels, const WriterRules& rules) {
  if (std::find(rules.aacChannels.begin(), rules.aacChannels.end(), channels) != rules.aacChannels.end())
    return std::nullopt;
  return Encoder(rules, "AAC") + " takes " + rules.aacChannelsText;
}

std::optional<std::string> AacByteRateRefusal(uint64_t bytesPerSecond, uint64_t channels, const WriterRules& rules) {
  if (bytesPerSecond == 0) return std::string("the encoder needs a bitrate above 0");
  // An empty text means the rules list no byte rates, and then any rate above 0 is accepted.
  const std::string taken = AacByteRatesText(channels, rules);
  if (taken.empty()) return std::nullopt;
  // With six channels each listed rate is multiplied first: a factor of 3 would turn a listed 1000
  // into 3000. AacByteRatesText must use the same factor, or the message would name rates this
  // check refuses.
  const uint64_t factor = channels == 6 ? rules.aacSixChannelByteFactor : 1;
  for (uint32_t rate : rules.aacBytesPerSecond)
    if (bytesPerSecond == rate * factor) return std::nullopt;
  return Encoder(rules, "AAC") + " takes " + taken + " bytes a second with " + std::to_string(channels) +
         (channels == 1 ? " channel" : " channels");
}

// Built from the same list AacSampleRateRefusal searches, so the text and the check cannot drift
// apart.
std::string AacSampleRatesText(const WriterRules& rules) {
  std::string text;
  for (uint64_t rate : AacSampleRates(rules)) text += (text.empty() ? "" : ", ") + std::to_string(rate);
  return text;
}

// Gives an empty string when the rules list no rates, which AacByteRateRefusal reads as no
// restriction.
std::string AacByteRatesText(uint64_t channels, const WriterRules& rules) {
  const uint64_t factor = channels == 6 ? rules.aacSixChannelByteFactor : 1;
  std::vector<uint64_t> rates;
  for (uint32_t rate : rules.aacBytesPerSecond) rates.push_back(rate * factor);
  return Alternatives(rates);
}

// Follows from the layout: a fragmented file can be played up to its last whole fragment, while
// one written in place needs the index that is added at the end.
bool UnfinishedFilePlays(const WriterRules& rules) { return rules.fragmentedThenFastStart; }
// Callers must read 0 as no limit, as MacroblockRateRefusal does.
uint64_t MostMacroblocksPerSecond(const WriterRules& rules) { return rules.maxMacroblocksPerSecond; }

}  // namespace standin
