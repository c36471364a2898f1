/*
 * Asks the writer's own rules whether it takes a picture size, sample rate or channel count, and
 * words the answer for the command line. The three single checks turn a refusal into false and a
 * reason; WriterTakesInputTimeline runs them over an opened file and adds the file's name and, for
 * sound, the option that helps. The text for --help draws on the same rules and constants.
 */
#include "host/cli/timeline_limits.h"

#include <algorithm>
#include <vector>

#include "host/report/refusal.h"
#include "standin/writer_limits.h"

namespace {

// Negative values are outside every limit; the writer's checks take them as too large.
uint64_t Unsigned(int64_t value) { return value < 0 ? UINT64_MAX : static_cast<uint64_t>(value); }

// Channel counts are looked for up to here; the writer's check says which it takes.
constexpr int64_t kChannelsLookedAt = 64;

bool ChannelsTaken(int64_t channels) {
  // The rule returns a reason or nothing; nothing means the count is taken.
  return !standin::AacChannelsRefusal(Unsigned(channels), standin::FfmpegWriterRules());
}

int64_t MostChannels() {
  int64_t most = 0;
  // The loop does not stop at the first refusal, since the accepted counts can have a gap: with 1
  // to 6 and 8 taken, the answer is 8.
  for (int64_t channels = 1; channels <= kChannelsLookedAt; ++channels)
    if (ChannelsTaken(channels)) most = channels;
  return most;
}

// The counts the writer takes, as runs: "1 to 6 or 8".
std::string AcceptedChannelsText() {
  std::vector<std::string> runs;
  for (int64_t first = 1; first <= kChannelsLookedAt; ++first) {
    if (!ChannelsTaken(first)) continue;
    // last runs to the end of the unbroken stretch. Starting at 1 it reaches 6 and "1 to 6" is
    // stored; 7 is refused, and 8 becomes a run of its own.
    int64_t last = first;
    while (last < kChannelsLookedAt && ChannelsTaken(last + 1)) ++last;
    runs.push_back(last > first ? std::to_string(first) + " to " + std::to_string(last) : std::to_string(first));
    // The loop's own increment then moves on to the count after the run.
    first = last;
  }
  std::string text;
  // The last run is joined with " or ", earlier ones with a comma; testing k == 0 first keeps a
  // single run free of both.
  for (size_t k = 0; k < runs.size(); ++k) text += (k == 0 ? "" : k + 1 == runs.size() ? " or " : ", ") + runs[k];
  return text;
}

}  // namespace

bool WriterTakesPicture(int64_t width, int64_t height, std::string* error) {
  auto refused = standin::FrameSizeRefusal(Unsigned(width), Unsigned(height), standin::FfmpegWriterRules());
  // Refuse runs only on a refusal, so *error stays untouched when the size is taken.
  return !refused || Refuse(error, *refused);
}

bool WriterTakesSampleRate(int64_t rate, std::string* error) {
  auto refused = standin::AacSampleRateRefusal(Unsigned(rate), standin::FfmpegWriterRules());
  return !refused || Refuse(error, *refused);
}

bool WriterTakesChannels(int64_t channels, std::string* error) {
  // With 1 to 6 and 8 taken, 0 is told the minimum, 9 the maximum, and 7, a gap inside the range,
  // gets the writer's own reason.
  std::optional<std::string> refused = standin::AacChannelsRefusal(Unsigned(channels), standin::FfmpegWriterRules());
  if (!refused) return true;
  // The writer's own reason speaks of a count inside its range; outside it, the range is
  // the reason.
  if (channels < 1)
    return Refuse(error, "sound has at least 1 channel; the AAC encoder takes " + AcceptedChannelsText());
  // Both texts are worked out from the writer's rules, so they follow a change there.
  if (channels > MostChannels())
    return Refuse(error, "the AAC encoder takes at most " + std::to_string(MostChannels()) + " channels (" +
                             AcceptedChannelsText() + ")");
  return Refuse(error, *refused);
}

bool WriterTakesInputTimeline(const std::string& inputPath, const SourceTimeline& timeline, std::string* error) {
  const std::string input = "--input " + inputPath + ": ";
  // The single checks write their reason here first, because it goes into the middle of a longer
  // sentence.
  std::string refused;
  // Picture, sample rate and channels are tested in this order, and only the first refusal is
  // reported.
  if (!WriterTakesPicture(timeline.width, timeline.height, &refused))
    return Refuse(error, input + "its picture is " + std::to_string(timeline.width) + "x" +
                             std::to_string(timeline.height) + ", and " + refused);
  if (!WriterTakesSampleRate(timeline.audioRate, &refused))
    return Refuse(error, input + "its sound is at " + std::to_string(timeline.audioRate) + " Hz, and " + refused +
                             "; --audio-rate 48000 resamples it");
  if (!WriterTakesChannels(timeline.audioChannels, &refused))
    return Refuse(error, input + "its sound has " + std::to_string(timeline.audioChannels) + " channels, and " +
                             refused + "; --channels 2 mixes it down");
  return true;
}

std::string WriterLimitsHelp() {
  // The sample rates wrapped under their label, as the rest of the help is.
  const std::string indent(12, ' ');
  std::string rates = "  sound     ", line;
  const std::string list = standin::AacSampleRatesText(standin::FfmpegWriterRules()) + " Hz (AAC);";
  for (size_t at = 0; at < list.size();) {
    const size_t end = std::min(list.find(' ', at), list.size());
    const std::string word = list.substr(at, end - at);
    // 64 columns of rates after the 12 of indent keep a line within 76, inside the help's 80.
    if (!line.empty() && line.size() + 1 + word.size() > 64) {
      rates += line + "\n" + indent;
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    at = end + 1;
  }
  // The loop writes a line only when the next word does not fit, so the last one is added here.
  rates += line + "\n";
  // The side and macroblock limits come from the writer's constants, but the sample sizes and the
  // channel counts are fixed words to be kept in step by hand. 8192x4352 is 512x272 blocks,
  // 139,264 in all.
  return "\nLimits of the writer (a job outside them is refused before the export):\n"
         "  picture   even width and height, at most " +
         std::to_string(standin::kMaxVideoSide) + " pixels a side (libx264) and\n" + indent +
         std::to_string(standin::kMaxFrameMacroblocks) + " macroblocks of 16x16 (H.264's highest level, 6.2):\n" +
         indent + "8192x4352, 7680x4320 and 3840x2160 fit\n" + rates + indent +
         "1 to 6 or 8 channels (the AAC encoder has no layout for 7)\n"
         "  output    a name ending in .mp4: the writer takes the container from it\n";
}
