#pragma once
// What the plug-in aimed at in target-size mode, worked out by its own rules from the
// settings as it loaded them and the job it was given, so the report agrees with it.
#include <optional>
#include <string>

#include "abi/host_interface.h"
#include "settings/export_settings.h"

struct TargetSizeAim {
  double megabytes;  // the size the plug-in used, after its own limits
  // Why the video bitrate is not the size's share of each second, for a file that
  // misses its size; empty when the share was used.
  std::string bentBecause;
  // The export was stopped: the size asked is the whole timeline's, and the file, which
  // holds only part of it, is not measured against it.
  bool stopped = false;
};

// Nothing in quality mode.
std::optional<TargetSizeAim> AimOf(const ExportSettingsRecord& settings, const OutputJob& job);
