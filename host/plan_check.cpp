#include "host/plan_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <limits>

#include "encoder/encode_plan.h"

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

}  // namespace

std::optional<std::string> PlanRefusal(const OutputJob& job, const ExportSettingsRecord& settings) {
  const EncodePlan plan = MakeEncodePlan(job, settings);
  if (plan.encodable) return std::nullopt;
  // The plan holds a bitrate it cannot give at its greatest value.
  if (plan.videoBitrate == std::numeric_limits<uint32_t>::max())
    return Shape(job) + ": the plug-in's " + (settings.UseTargetSize ? "target size" : "quality") +
           " asks for a video bitrate of 4295 Mbit/s or more, more than its writer can be given; a lower rate, " +
           (settings.UseTargetSize ? "a smaller target size" : "a lower VideoQuality") + " or a smaller picture fits";
  return Shape(job) + " over " + std::to_string(job.frameCount) +
         " frames: the plug-in cannot time it (a frame shorter than 100 ns, or more than 2147483647 frames)";
}

std::optional<std::string> PlanWarning(const OutputJob& job, const ExportSettingsRecord& settings) {
  const EncodePlan plan = MakeEncodePlan(job, settings);
  if (settings.UseCustomFPS) return RetimedLoss(job, plan);  // re-timed: the count is the new rate's
  if (!plan.encodable || plan.outputFrameCount >= job.frameCount) return std::nullopt;
  return "the plug-in writes " + std::to_string(plan.outputFrameCount) + " of the timeline's " +
         std::to_string(job.frameCount) +
         " frames: it counts them as the length in seconds times the rate, which in its arithmetic falls just "
         "short of the whole number";
}
