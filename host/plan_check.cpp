#include "host/plan_check.h"

#include <cstdint>
#include <limits>

#include "encoder/encode_plan.h"

namespace {

std::string Shape(const OutputJob& job) {
  return std::to_string(job.width) + "x" + std::to_string(job.height) + " at " + std::to_string(job.rate) +
         (job.scale == 1 ? "" : "/" + std::to_string(job.scale)) + " fps";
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
  if (settings.UseCustomFPS) return std::nullopt;  // re-timed: the count is the new rate's
  const EncodePlan plan = MakeEncodePlan(job, settings);
  if (!plan.encodable || plan.outputFrameCount >= job.frameCount) return std::nullopt;
  return "the plug-in writes " + std::to_string(plan.outputFrameCount) + " of the timeline's " +
         std::to_string(job.frameCount) +
         " frames: it counts them as the length in seconds times the rate, which in its arithmetic falls just "
         "short of the whole number";
}
