#include "host/report/plan_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "encoder/encode_plan.h"
#include "host/report/export_report.h"
#include "host/report/refusal.h"
#include "standin/writer_limits.h"

namespace {

std::string Shape(const OutputJob& job) {
  return std::to_string(job.width) + "x" + std::to_string(job.height) + " at " + std::to_string(job.rate) +
         (job.scale == 1 ? "" : "/" + std::to_string(job.scale)) + " fps";
}

// At a custom rate the plug-in writes the whole output frames that fit in the timeline's
// length, and each frame's slice of sound: what lies past the last of them is left out.
// Less than one timeline frame of it is the rounding of the two rates, not said.
std::optional<std::string> RetimedLoss(const OutputJob& job, const EncodePlan& plan) {
  if (!plan.encodable || plan.outputFrameCount <= 0 || job.rate <= 0 || job.scale <= 0) return std::nullopt;
  const double timelineSeconds = double(job.frameCount) * job.scale / job.rate;
  const double writtenSeconds = double(plan.outputFrameCount) * plan.targetRate.denominator / plan.targetRate.numerator;
  const double lost = timelineSeconds - writtenSeconds;
  if (lost < double(job.scale) / job.rate) return std::nullopt;
  char text[200];
  std::snprintf(text, sizeof text,
                "at %d fps the plug-in writes %d frame%s, %.3f s of the timeline's %.3f s: the last %.3f s of "
                "picture and sound are left out",
                plan.targetRate.numerator / std::max(plan.targetRate.denominator, 1), plan.outputFrameCount,
                plan.outputFrameCount == 1 ? "" : "s", writtenSeconds, timelineSeconds, lost);
  return text;
}

// The writer of this process's personality refuses at its set-up a picture past its
// highest level's macroblocks a second, at the rate the plug-in writes.
std::optional<std::string> LevelRefusal(const OutputJob& job, const EncodePlan& plan) {
  const standin::WriterRules& rules = standin::CurrentWriterRules();
  const uint64_t width = uint64_t(std::max(job.width, 0)), height = uint64_t(std::max(job.height, 0));
  const FrameRate rate = plan.targetRate;
  const auto refused = standin::MacroblockRateRefusal(width, height, uint64_t(std::max(rate.numerator, 0)),
                                                      uint64_t(std::max(rate.denominator, 0)), rules);
  if (!refused) return std::nullopt;
  const uint64_t perFrame = uint64_t((job.width + 15) / 16) * uint64_t((job.height + 15) / 16);
  return std::to_string(job.width) + "x" + std::to_string(job.height) + " written at " +
         std::to_string(rate.numerator) + "/" + std::to_string(rate.denominator) + " fps: " + *refused + "; at most " +
         std::to_string(standin::MostMacroblocksPerSecond(rules) / std::max<uint64_t>(perFrame, 1)) +
         " fps fit at this size, or a smaller picture";
}

constexpr double kBitsPerMegabyte = 1024.0 * 1024.0 * 8.0;

std::string Megabytes(double bits) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f MB", bits / kBitsPerMegabyte);
  return text;
}

// The longest export a size holds at a sound bitrate: the plug-in gives the video at
// least half the size and at least its least bitrate, so the sound may take the other
// half at most, and the video its least beside it.
int64_t SecondsThatFit(double sizeBits, double audioBitsPerSecond) {
  return int64_t(std::min(sizeBits / (2.0 * audioBitsPerSecond), sizeBits / (audioBitsPerSecond + kMinTargetBitrate)));
}

// A target size the file will miss by more than the report's tolerance, because the
// sound or the video's least bitrate takes more than it holds: refused before the
// export, with the size the file would come to and what would fit.
std::optional<std::string> TargetSizeRefusal(const OutputJob& job, const ExportSettingsRecord& settings,
                                             const EncodePlan& plan) {
  if (!settings.UseTargetSize || plan.outputFrameCount <= 0 || plan.targetRate.numerator <= 0) return std::nullopt;
  const double seconds = double(plan.outputFrameCount) * plan.targetRate.denominator / plan.targetRate.numerator;
  const double audioRate = double(settings.AudioBitrate) * 1000.0;
  const double soundBits = job.audioChannels > 0 ? audioRate * seconds : 0.0;
  const double fileBits = soundBits + double(plan.videoBitrate) * seconds;
  const double sizeBits = settings.TargetSizeMB * kBitsPerMegabyte;
  if (fileBits <= sizeBits * (1.0 + kTargetSizeTolerance) || soundBits == 0.0) return std::nullopt;
  char length[32];
  std::snprintf(length, sizeof length, "%.3f s", seconds);
  const double neededBits = std::max(2.0 * soundBits, soundBits + kMinTargetBitrate * seconds);
  std::string fits = "at " + std::to_string(settings.AudioBitrate) + " kbit/s " + Megabytes(sizeBits) + " holds " +
                     std::to_string(SecondsThatFit(sizeBits, audioRate)) + " s";
  if (settings.AudioBitrate > AudioBitrateChoices[0].value)
    fits += " (" + std::to_string(SecondsThatFit(sizeBits, AudioBitrateChoices[0].value * 1000.0)) +
            " s with --audio-bitrate " + std::to_string(AudioBitrateChoices[0].value) + ")";
  return "a target size of " + Megabytes(sizeBits) + " cannot be met: over " + length + " the sound at " +
         std::to_string(settings.AudioBitrate) + " kbit/s alone takes " + Megabytes(soundBits) +
         ", and the plug-in gives the video at least half the size and at least " +
         std::to_string(int(kMinTargetBitrate / 1000)) + " kbit/s, so the file would come to about " +
         Megabytes(fileBits) + "; " + fits + ", and " + length + " needs --target-size " +
         std::to_string(int64_t(std::ceil(neededBits / kBitsPerMegabyte))) + " or more";
}

}  // namespace

bool PlanCarries(const OutputJob& job, const ExportSettingsRecord& settings, const EncodePlan& plan,
                 std::string* error) {
  if (plan.encodable) {
    std::optional<std::string> refused = LevelRefusal(job, plan);
    if (!refused) refused = TargetSizeRefusal(job, settings, plan);
    return !refused || Refuse(error, *refused);
  }
  // The plan holds a bitrate it cannot give at its greatest value.
  if (plan.videoBitrate == std::numeric_limits<uint32_t>::max())
    return Refuse(error, Shape(job) + ": the plug-in's " + (settings.UseTargetSize ? "target size" : "quality") +
                             " asks for a video bitrate of 4295 Mbit/s or more, more than its writer can be given; a "
                             "lower rate, " +
                             (settings.UseTargetSize ? "a smaller target size" : "a lower VideoQuality") +
                             " or a smaller picture fits");
  return Refuse(error, Shape(job) + " over " + std::to_string(job.frameCount) +
                           " frames: the plug-in cannot time it (a frame shorter than 100 ns, or more than 2147483647 "
                           "frames)");
}

std::optional<std::string> PlanWarning(const OutputJob& job, const ExportSettingsRecord& settings,
                                       const EncodePlan& plan) {
  if (settings.UseCustomFPS) return RetimedLoss(job, plan);  // re-timed: the count is the new rate's
  if (!plan.encodable || plan.outputFrameCount >= job.frameCount) return std::nullopt;
  return "the plug-in writes " + std::to_string(plan.outputFrameCount) + " of the timeline's " +
         std::to_string(job.frameCount) +
         " frames: it counts them as the length in seconds times the rate, which in its arithmetic falls just "
         "short of the whole number";
}
