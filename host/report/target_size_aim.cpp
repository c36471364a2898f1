/*
 * Turns the settings and the job into the target size for the report and, where the video bitrate
 * departed from the size's share, the reason in words. TargetSizeBitrateRule decides the case;
 * BentBecause only phrases it, with the limits taken from the plan's constants.
 */
#include "host/report/target_size_aim.h"

#include <cstdio>

#include "encoder/encode_plan.h"

namespace {

std::string Kilobits(double bitsPerSecond) {
  char text[32];
  // A kilobit is 1000 bits here: 64000 gives "64 kbit/s".
  std::snprintf(text, sizeof text, "%.0f kbit/s", bitsPerSecond / 1000.0);
  return text;
}

std::string BentBecause(const ExportSettingsRecord& settings, const OutputJob& job) {
  switch (TargetSizeBitrateRule(job, settings)) {
    case TargetBitrateRule::kShare:
      return std::string();
    case TargetBitrateRule::kFloor:
      return "the size leaves the video less than the plug-in's least bitrate, " + Kilobits(kMinTargetBitrate) +
             ", and it uses that";
    case TargetBitrateRule::kCeiling:
      return "the size asks for more than the plug-in's greatest video bitrate, " + Kilobits(kMaxTargetBitrate) +
             ", and it uses that (a timeline under one whole second always gets it)";
    case TargetBitrateRule::kVideoHalf:
      return "the sound at " + std::to_string(settings.AudioBitrate) +
             " kbit/s would take more than half the size, and the plug-in still gives the video half";
  }
  // Reached only by a value outside the cases above; without a default label a compiler can warn
  // when a rule is added.
  return std::string();
}

}  // namespace

std::optional<TargetSizeAim> AimOf(const ExportSettingsRecord& settings, const OutputJob& job) {
  if (!settings.UseTargetSize) return std::nullopt;
  return TargetSizeAim{settings.TargetSizeMB, BentBecause(settings, job)};
}
