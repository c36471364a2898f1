#include "host/cli/setting_effect.h"

std::string WhyWithoutEffect(const std::string& key, const ExportSettingsRecord& inForce) {
  if (key == "VideoQuality" && inForce.UseTargetSize) return "in target-size mode (UseTargetSize=1)";
  if (key == "TargetSizeMB" && !inForce.UseTargetSize) return "in quality mode (UseTargetSize=0)";
  if (key == "OutputFPS" && !inForce.UseCustomFPS) return "with the timeline's own rate (UseCustomFPS=0)";
  return {};
}
