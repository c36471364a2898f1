// The export path as far as Wine's Media Foundation goes. What to expect follows from the
// whole set-up, asked of this Wine step by step as the export asks it: Wine 8 cannot make
// a sink writer for a file (MFCreateSinkWriterFromURL fails with E_INVALIDARG), so the
// export ends with false and no message; Wine 10 makes the writer but answers
// SetInputMediaType with E_NOTIMPL, so the export ends with false and the set-up
// message; where every step is accepted, the export writes an MP4 file. In every refusal
// no host callback runs.
#include <windows.h>

#include <cstdio>
#include <string>

#include "windows/export_setup_probe.h"
#include "windows/host_checks.h"
#include "windows/host_suites.h"
#include "windows/loaded_plugin.h"
#include "windows/test_files.h"
#include "windows/test_job.h"
#include "windows/window_script.h"

void RunExportChecks(const SuitePaths& paths) {
  LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"export"));
  if (plugin.table() == nullptr) return;
  const std::wstring probePath = plugin.folder() + L"\\probe.mp4";
  const SetupAnswer answer = ProbeExportSetup(MakeTestJob(probePath));
  DeleteFileW(probePath.c_str());
  std::printf("this Wine's Media Foundation: %s (0x%08lX)\n", NameOf(answer.reach),
              static_cast<unsigned long>(answer.result));
  const ExpectedExport expected = ExpectedExportFor(answer.reach);
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string what = "export " + std::to_string(attempt) + " (" + NameOf(answer.reach) + ")";
    std::wstring savePath = plugin.folder() + L"\\out" + std::to_wstring(attempt) + L".mp4";
    OutputJob job = MakeTestJob(savePath);
    bool result = !expected.result;
    // The one step never ends: the export is waited for however long it takes.
    ScriptOutcome outcome = RunScripted({[] { return false; }}, [&] { result = plugin.table()->runExport(&job); });
    Check(result == expected.result, what + ": RunExport returns " + (expected.result ? "true" : "false"));
    CheckNumber(outcome.messageBoxes, expected.message ? 1 : 0,
                what + ": message boxes (first: " + Utf8(outcome.firstMessage) + ")");
    if (expected.message) CheckText(outcome.firstMessage, std::wstring(L"エラー: ") + expected.message, what + ": message");
    const JobCalls& calls = TestJobCalls();
    if (!expected.pumped) {
      CheckNumber(calls.progress + calls.abort + calls.video + calls.audio, 0, what + ": no host callback ran");
      continue;
    }
    std::string file = ReadFileBytes(savePath).value_or("");
    Check(file.size() > 1000 && file.compare(4, 4, "ftyp") == 0, what + ": an MP4 file was written");
    CheckNumber(calls.progress, job.frameCount, what + ": progress once per frame");
    CheckNumber(calls.video, job.frameCount, what + ": every frame fetched");
  }
}
