// The Wine test host: loads Wavelark.dll through the real loader and checks it through
// Wine's kernel32, user32 and comctl32.
//   wine_test_host SUITE DLL SCRATCH
// SUITE is table, version, settings_file, settings_window, screenshot, export,
// export_process (the exports that export runs in a process of their own) or move_file;
// DLL and SCRATCH are paths in Unix or Windows form. Ends with "N passed, N failed".
#include <windows.h>

#include <cstdio>
#include <cwchar>
#include <string>

#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/test_files.h"

namespace {

struct Suite {
  const wchar_t* name;
  void (*run)(const SuitePaths&);
};

const Suite kSuites[] = {
    {L"table", RunTableChecks},
    {L"version", RunVersionChecks},
    {L"settings_file", RunSettingsFileChecks},
    {L"settings_window", RunSettingsWindowChecks},
    {L"screenshot", RunScreenshotWindow},
    {L"export", RunExportChecks},
    {L"export_process", RunExportProcessChecks},
    {L"move_file", RunMoveFileChecks},
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: wine_test_host SUITE DLL SCRATCH\n");
    return 2;
  }
  // A fault in the plug-in must end the run with a status, not wait on a crash dialog.
  SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
  SuitePaths paths{WindowsPath(argv[2]), WindowsPath(argv[3])};
  MakeFolders(paths.scratch);
  for (const Suite& suite : kSuites) {
    if (std::wcscmp(suite.name, argv[1]) != 0) continue;
    suite.run(paths);
    return FinishChecks();
  }
  std::fprintf(stderr, "unknown suite %ls\n", argv[1]);
  return 2;
}
