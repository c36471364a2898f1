#pragma once
// Settings that act in one mode only: VideoQuality in quality mode, TargetSizeMB in
// target-size mode, OutputFPS with a custom rate. A value given for another mode is
// kept, and is to be told apart from one that shapes the export.
#include <string>

#include "settings/export_settings.h"

// "in target-size mode (UseTargetSize=1)", the mode or rate in force, when key (spelt as the settings file spells
// it) has no effect with these settings; empty when it acts.
std::string WhyWithoutEffect(const std::string& key, const ExportSettingsRecord& inForce);
