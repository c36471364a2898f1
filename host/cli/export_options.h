#pragma once
// The command line of wavelark-export.
#include <string>
#include <vector>

#include "host/cli/setting_assignment.h"
#include "host/input/frame_source.h"
#include "host/report/overwrite_rule.h"

enum class Verbosity { kQuiet, kNormal, kVerbose };

struct ExportOptions {
  SourceOptions source;
  std::string outputPath = "wavelark-out.mp4";
  std::string pluginPath;                      // empty: ChoosePluginPath picks it
  std::vector<SettingAssignment> settings;     // --set: stored, for this run and later ones
  std::vector<SettingAssignment> runSettings;  // --quality, --fps, ...: this run's alone
  bool defaults = false;                       // the plug-in's own defaults; its settings file neither read nor written
  // No export: the stored settings (after --set) are printed.
  bool showSettings = false;
  OverwriteRule overwrite = OverwriteRule::kAsk;
  Verbosity verbosity = Verbosity::kNormal;
  bool checkWindows = false;  // --check-windows: host/windows_check.h instead of an export
};

inline constexpr int kExitExported = 0;
inline constexpr int kExitExportFailed = 1;
inline constexpr int kExitUsage = 2;
// Stopped by a signal: 128 + its number (130 Ctrl-C, 143 SIGTERM, 129 SIGHUP), see
// host/stop_signals.h.

struct OptionsOutcome {
  bool run;  // false: print message and leave with exitCode
  int exitCode;
  std::string message;  // the help text, or a one-line reason
  ExportOptions options;
};

// Checks every value, and that the input file and the output's folder exist; opening the
// input and loading the plug-in come later.
OptionsOutcome ParseExportOptions(int argc, const char* const* argv);
