// The export path as far as Wine's Media Foundation goes. Wine 8 cannot make a sink writer
// for a file (MFCreateSinkWriterFromURL fails with E_INVALIDARG), and that failure must end
// the export with false and no message box; where a Wine makes the writer, the export
// must write an MP4 file.
#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/host_checks.h"
#include "windows/host_suites.h"
#include "windows/loaded_plugin.h"
#include "windows/test_files.h"
#include "windows/test_job.h"
#include "windows/window_script.h"

void RunExportChecks(const SuitePaths& paths) {
  LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"export"));
  if (plugin.table() == nullptr) return;
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string what = "export " + std::to_string(attempt);
    std::wstring savePath = plugin.folder() + L"\\out" + std::to_wstring(attempt) + L".mp4";
    OutputJob job = MakeTestJob(savePath);
    bool result = false;
    // The one step never ends: the export is waited for however long it takes.
    ScriptOutcome outcome = RunScripted({[] { return false; }}, [&] { result = plugin.table()->runExport(&job); });
    CheckNumber(outcome.messageBoxes, 0, what + ": message boxes (first: " + Utf8(outcome.firstMessage) + ")");
    const JobCalls& calls = TestJobCalls();
    if (!result) {
      std::printf("%s: RunExport returned false (this Wine makes no sink writer)\n", what.c_str());
      CheckNumber(calls.progress + calls.abort + calls.video + calls.audio, 0, what + ": no host callback ran");
      continue;
    }
    std::string file = ReadFileBytes(savePath).value_or("");
    Check(file.size() > 1000 && file.compare(4, 4, "ftyp") == 0, what + ": an MP4 file was written");
    CheckNumber(calls.progress, job.frameCount, what + ": progress once per frame");
    CheckNumber(calls.video, job.frameCount, what + ": every frame fetched");
  }
}
