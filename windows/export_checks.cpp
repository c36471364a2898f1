// The export path as far as Wine's Media Foundation goes. Wine 8 cannot make a sink writer
// for a file (MFCreateSinkWriterFromURL fails with E_INVALIDARG), and that failure must end
// the export with false and no message box; where a Wine makes the writer, the export
// must write an MP4 file.
#include <windows.h>
#include <mfapi.h>
#include <mfidl.h>
#include <mfreadwrite.h>

#include <cstdio>
#include <string>

#include "windows/host_checks.h"
#include "windows/host_suites.h"
#include "windows/loaded_plugin.h"
#include "windows/test_files.h"
#include "windows/test_job.h"
#include "windows/window_script.h"

namespace {

// What this Wine answers when asked directly for a sink writer on a new file.
HRESULT SinkWriterAnswer(const std::wstring& path) {
  HRESULT result = MFStartup(MF_VERSION, MFSTARTUP_FULL);
  if (FAILED(result)) return result;
  IMFSinkWriter* writer = nullptr;
  result = MFCreateSinkWriterFromURL(path.c_str(), nullptr, nullptr, &writer);
  if (writer != nullptr) writer->Release();
  MFShutdown();
  DeleteFileW(path.c_str());
  return result;
}

}  // namespace

void RunExportChecks(const SuitePaths& paths) {
  LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"export"));
  if (plugin.table() == nullptr) return;
  HRESULT answer = SinkWriterAnswer(plugin.folder() + L"\\probe.mp4");
  std::printf("this Wine's MFCreateSinkWriterFromURL answers 0x%08lX\n", static_cast<unsigned long>(answer));
  for (int attempt = 1; attempt <= 2; ++attempt) {
    std::string what = "export " + std::to_string(attempt);
    std::wstring savePath = plugin.folder() + L"\\out" + std::to_wstring(attempt) + L".mp4";
    OutputJob job = MakeTestJob(savePath);
    bool result = false;
    // The one step never ends: the export is waited for however long it takes.
    ScriptOutcome outcome = RunScripted({[] { return false; }}, [&] { result = plugin.table()->runExport(&job); });
    CheckNumber(outcome.messageBoxes, 0, what + ": message boxes (first: " + Utf8(outcome.firstMessage) + ")");
    const JobCalls& calls = TestJobCalls();
    if (FAILED(answer)) {
      Check(!result, what + ": RunExport returns false without a sink writer");
      CheckNumber(calls.progress + calls.abort + calls.video + calls.audio, 0, what + ": no host callback ran");
      continue;
    }
    Check(result, what + ": RunExport returns true with a sink writer");
    std::string file = ReadFileBytes(savePath).value_or("");
    Check(file.size() > 1000 && file.compare(4, 4, "ftyp") == 0, what + ": an MP4 file was written");
    CheckNumber(calls.progress, job.frameCount, what + ": progress once per frame");
    CheckNumber(calls.video, job.frameCount, what + ": every frame fetched");
  }
}
