/*
 * Puts a timeline's picture and sound to the writer's own rules before an export and words the
 * refusal for the user. The three small functions each pass one property on, and
 * InputTimelineRefusal runs them in turn, adding the input's name and, for sound, the option that
 * helps. WriterLimitsHelp prints the limits as help text.
 */
#include "host/timeline_limits.h"

#include <algorithm>

#include "platform/linux/mf/encoder_limits.h"

namespace {

// Negative values are outside every limit; the writer's checks take them as too large.
uint64_t Unsigned(int64_t value) { return value < 0 ? UINT64_MAX : static_cast<uint64_t>(value); }

}  // namespace

// Both this and the two checks below return the reason for a refusal, or nothing when the value is
// accepted.
std::optional<std::string> PictureRefusal(int64_t width, int64_t height) {
  return standin::FrameSizeRefusal(Unsigned(width), Unsigned(height), standin::FfmpegWriterRules());
}

std::optional<std::string> SampleRateRefusal(int64_t rate) { return standin::AacSampleRateRefusal(Unsigned(rate), standin::FfmpegWriterRules()); }

std::optional<std::string> ChannelsRefusal(int64_t channels) { return standin::AacChannelsRefusal(Unsigned(channels), standin::FfmpegWriterRules()); }

// Only the first refusal is reported, in the order picture, sample rate, channels.
std::optional<std::string> InputTimelineRefusal(const std::string& inputPath, const SourceTimeline& timeline) {
  const std::string input = "--input " + inputPath + ": ";
  if (auto refused = PictureRefusal(timeline.width, timeline.height))
    return input + "its picture is " + std::to_string(timeline.width) + "x" + std::to_string(timeline.height) +
           ", and " + *refused;
  if (auto refused = SampleRateRefusal(timeline.audioRate))
    return input + "its sound is at " + std::to_string(timeline.audioRate) + " Hz, and " + *refused +
           "; --audio-rate 48000 resamples it";
  if (auto refused = ChannelsRefusal(timeline.audioChannels))
    return input + "its sound has " + std::to_string(timeline.audioChannels) + " channels, and " + *refused +
           "; --channels 2 mixes it down";
  return std::nullopt;
}

std::string WriterLimitsHelp() {
  // The sample rates wrapped under their label, as the rest of the help is.
  const std::string indent(12, ' ');
  // The label is 12 characters wide like the indent, so wrapped rows line up under the first.
  std::string rates = "  sound     ", line;
  const std::string list = standin::AacSampleRatesText(standin::FfmpegWriterRules()) + " Hz (AAC);";
  for (size_t at = 0; at < list.size();) {
    // After the last space find returns npos, which min turns into the end of the list.
    const size_t end = std::min(list.find(' ', at), list.size());
    const std::string word = list.substr(at, end - at);
    // The 64 characters leave out the indent, so a full row is 76 wide. The test for an empty line
    // keeps an overlong word from producing a blank row.
    if (!line.empty() && line.size() + 1 + word.size() > 64) {
      rates += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  // The loop writes a row only when the next word does not fit, so the last one is still pending
  // here.
  rates += line + "\n";
  return "\nLimits of the writer (a job outside them is refused before the export):\n"
         "  picture   even width and height, at most " +
         std::to_string(standin::kMaxVideoSide) + " pixels a side (libx264) and\n" + indent +
         std::to_string(standin::kMaxFrameMacroblocks) +
         " macroblocks of 16x16 (H.264's highest level, 6.2):\n" + indent +
         "8192x4352, 7680x4320 and 3840x2160 fit\n" + rates + indent +
         "1 to 6 or 8 channels (the AAC encoder has no layout for 7)\n"
         "  output    a name ending in .mp4: the writer takes the container from it\n";
}
