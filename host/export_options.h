#pragma once
// The command line of wavelark-export.
#include <string>
#include <vector>

#include "host/frame_source.h"
#include "host/setting_assignment.h"

struct ExportOptions {
  SourceOptions source;
  std::string outputPath = "wavelark-out.mp4";
  std::string pluginPath;  // empty: ChoosePluginPath picks it
  std::vector<SettingAssignment> settings;
};

inline constexpr int kExitExported = 0;
inline constexpr int kExitExportFailed = 1;
inline constexpr int kExitUsage = 2;
inline constexpr int kExitInterrupted = 130;

struct OptionsOutcome {
  bool run;          // false: print message and leave with exitCode
  int exitCode;
  std::string message;  // the help text, or a one-line reason
  ExportOptions options;
};

// Checks every value, and that the input file and the output's folder exist; opening the
// input and loading the plug-in come later.
OptionsOutcome ParseExportOptions(int argc, const char* const* argv);
