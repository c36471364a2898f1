#pragma once
// The suites of the Wine test host, one CTest entry each. dll is the built Wavelark.dll,
// scratch a folder of the suite's own for the copies of the DLL and their settings files.
#include <string>

struct SuitePaths {
  std::wstring dll;
  std::wstring scratch;
};

void RunTableChecks(const SuitePaths& paths);
void RunVersionChecks(const SuitePaths& paths);
void RunSettingsFileChecks(const SuitePaths& paths);
void RunSettingsWindowChecks(const SuitePaths& paths);
void RunScreenshotWindow(const SuitePaths& paths);
// The exports, in a process of their own; then what they leave once it has ended.
void RunExportChecks(const SuitePaths& paths);
void RunExportProcessChecks(const SuitePaths& paths);
// The real kernel32's MoveFileExW as the export's replacement of the target uses it.
void RunMoveFileChecks(const SuitePaths& paths);
