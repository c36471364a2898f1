// The export path as far as Wine's Media Foundation goes. What to expect follows from the
// whole set-up, asked of this Wine step by step as the export asks it: Wine 8 cannot make
// a sink writer for a file (MFCreateSinkWriterFromURL fails with E_INVALIDARG), so the
// export ends with false and no message; Wine 10 makes the writer but answers
// SetInputMediaType with E_NOTIMPL, so the export ends with false and the set-up
// message; where every step is accepted, the export writes an MP4 file. In every refusal
// no host callback runs and an earlier file at the target is byte for byte as it was. A
// second export to the same target ends the same way.
//
// The exports run in a process of their own, and no temporary file may be there once it
// has ended: Wine 10's media sink keeps the writer's file open until its process ends, so
// the file the export removed goes only with that handle.
//
// Then the real kernel32's MoveFileExW, as the export uses it: it replaces a file, and
// refuses one a player holds open and, without MOVEFILE_REPLACE_EXISTING, any existing one.
// (Wine run as root replaces a read-only file, which Windows refuses: that refusal is
// checked on the stand-in.)
//
// And the export's hold on its finished file, as the stand-in models it: an open that shares
// only deletion makes another export's look (an open that shares nothing) fail with a
// sharing violation, and the export's own rename or removal of the held file still goes
// through.
#include <windows.h>

#include <cstdio>
#include <string>

#include "encoder/export_messages.h"
#include "encoder/temporary_name.h"
#include "tests/wine/export_setup_probe.h"
#include "tests/wine/host_checks.h"
#include "tests/wine/host_suites.h"
#include "tests/wine/loaded_plugin.h"
#include "tests/wine/test_files.h"
#include "tests/wine/test_job.h"
#include "tests/wine/window_script.h"

namespace {

// The temporary names of target that hold a file.
std::string LeftTemporaries(const std::wstring& target) {
  std::string left;
  for (int slot = 0; slot <= temporary_name::kMostSetAside; ++slot) {
    const std::wstring name = temporary_name::SlotNameOf(std::wstring_view(target), slot);
    if (FileExists(name)) left += (left.empty() ? "" : ", ") + Utf8(name);
  }
  return left;
}

// Runs this program's suite in a process of its own with the same DLL and scratch
// folder; its exit status, or -1 where it did not start or end.
long long RunSuiteProcess(const wchar_t* suite, const SuitePaths& paths) {
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring command =
      L"\"" + std::wstring(self) + L"\" " + suite + L" \"" + paths.dll + L"\" \"" + paths.scratch + L"\"";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = GetStdHandle(STD_OUTPUT_HANDLE);
  startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  PROCESS_INFORMATION process{};
  std::fflush(stdout);
  if (!CreateProcessW(self, command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &process)) return -1;
  DWORD status = 0;
  const bool ended =
      WaitForSingleObject(process.hProcess, 100000) == WAIT_OBJECT_0 && GetExitCodeProcess(process.hProcess, &status);
  if (!ended) TerminateProcess(process.hProcess, 1);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return ended ? static_cast<long long>(status) : -1;
}

}  // namespace

void RunExportProcessChecks(const SuitePaths& paths) {
  LoadedPlugin plugin(paths.dll, FreshFolder(paths.scratch, L"export"));
  if (plugin.table() == nullptr) return;
  const std::wstring probePath = plugin.folder() + L"\\probe.mp4";
  const SetupAnswer answer = ProbeExportSetup(MakeTestJob(probePath));
  DeleteFileW(probePath.c_str());
  std::printf("this Wine's Media Foundation: %s (0x%08lX)\n", NameOf(answer.reach),
              static_cast<unsigned long>(answer.result));
  const ExpectedExport expected = ExpectedExportFor(answer.reach);
  const std::string earlier = "the user's earlier export";
  // A new target; an earlier file at the target; a second export to that target.
  for (int attempt = 1; attempt <= 3; ++attempt) {
    std::string what = "export " + std::to_string(attempt) + " (" + NameOf(answer.reach) + ")";
    std::wstring savePath = plugin.folder() + (attempt == 1 ? L"\\out1.mp4" : L"\\out2.mp4");
    if (attempt == 2) WriteFileBytes(savePath, earlier);
    OutputJob job = MakeTestJob(savePath);
    bool result = !expected.result;
    // The one step never ends: the export is waited for however long it takes.
    ScriptOutcome outcome = RunScripted({[] { return false; }}, [&] { result = plugin.table()->runExport(&job); });
    Check(result == expected.result, what + ": RunExport returns " + (expected.result ? "true" : "false"));
    CheckNumber(outcome.messageBoxes, expected.message ? 1 : 0,
                what + ": message boxes (first: " + Utf8(outcome.firstMessage) + ")");
    if (expected.message)
      CheckText(outcome.firstMessage, std::wstring(export_messages::kErrorCaption) + L": " + expected.message,
                what + ": message");
    const JobCalls& calls = TestJobCalls();
    if (!expected.pumped) {
      CheckNumber(calls.progress + calls.abort + calls.video + calls.audio, 0, what + ": no host callback ran");
      if (attempt > 1) CheckBytes(ReadFileBytes(savePath).value_or(""), earlier, what + ": the earlier file is kept");
      if (attempt == 1) Check(!FileExists(savePath), what + ": no file at the target");
      continue;
    }
    std::string file = ReadFileBytes(savePath).value_or("");
    Check(file.size() > 1000 && file.compare(4, 4, "ftyp") == 0, what + ": an MP4 file was written");
    CheckNumber(calls.progress, job.frameCount, what + ": progress once per frame");
    CheckNumber(calls.video, job.frameCount, what + ": every frame fetched");
  }
}

void RunExportChecks(const SuitePaths& paths) {
  CheckNumber(RunSuiteProcess(L"export_process", paths), 0, "the exporting process: its checks above");
  // Once that process has ended: a handle its Media Foundation kept is gone with it.
  const std::wstring folder = paths.scratch + L"\\export";
  for (const wchar_t* target : {L"out1.mp4", L"out2.mp4"})
    CheckBytes(LeftTemporaries(folder + L"\\" + target), "", Utf8(target) + ": temporary files left");
}

namespace {
// The export's hold on its finished file between the writer's finish and the rename.
void CheckFileHold(const SuitePaths& paths) {
  const std::wstring folder = FreshFolder(paths.scratch, L"hold");
  const std::wstring finished = folder + L"\\clip.partial.mp4", target = folder + L"\\clip.mp4";
  WriteFileBytes(finished, "finished");
  const auto hold = [&] {
    return CreateFileW(finished.c_str(), GENERIC_READ, FILE_SHARE_DELETE, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
  };
  HANDLE held = hold();
  Check(held != INVALID_HANDLE_VALUE, "a file no one holds opens sharing only deletion");
  CheckNumber(GetFileType(held), FILE_TYPE_DISK, "GetFileType of a plain file");
  HANDLE look = CreateFileW(finished.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(look == INVALID_HANDLE_VALUE, "another export's look at the held file is refused");
  CheckNumber(GetLastError(), ERROR_SHARING_VIOLATION, "the look at a held file: the error");
  if (look != INVALID_HANDLE_VALUE) CloseHandle(look);
  Check(MoveFileExW(finished.c_str(), target.c_str(), MOVEFILE_WRITE_THROUGH) != FALSE,
        "the held file takes a free target's name");
  CloseHandle(held);
  CheckBytes(ReadFileBytes(target).value_or(""), "finished", "the target holds the finished file");
  Check(!FileExists(finished), "the finished file's first name is gone");

  WriteFileBytes(finished, "unfinished");
  held = hold();
  Check(held != INVALID_HANDLE_VALUE, "the unfinished file opens sharing only deletion");
  Check(DeleteFileW(finished.c_str()) != FALSE, "the held file is removed by its holder");
  CloseHandle(held);
  Check(!FileExists(finished), "the removed file is gone once the hold is closed");
}

}  // namespace

void RunMoveFileChecks(const SuitePaths& paths) {
  const std::wstring folder = FreshFolder(paths.scratch, L"move");
  const std::wstring finished = folder + L"\\clip.partial.mp4", target = folder + L"\\clip.mp4";
  WriteFileBytes(finished, "finished");
  WriteFileBytes(target, "earlier");
  Check(!MoveFileExW(finished.c_str(), target.c_str(), 0), "MoveFileExW without REPLACE_EXISTING keeps the target");
  CheckNumber(GetLastError(), ERROR_ALREADY_EXISTS, "MoveFileExW over an existing file: the error");
  Check(MoveFileExW(finished.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != FALSE,
        "MoveFileExW replaces the target");
  CheckBytes(ReadFileBytes(target).value_or(""), "finished", "the target holds the finished file");
  Check(!FileExists(finished), "the finished file's first name is gone");

  // A player holding the target open, without FILE_SHARE_DELETE.
  WriteFileBytes(finished, "finished again");
  HANDLE player = CreateFileW(target.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  Check(player != INVALID_HANDLE_VALUE, "the target opens as a player opens it");
  Check(!MoveFileExW(finished.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH),
        "MoveFileExW refuses a target a player holds");
  CheckNumber(GetLastError(), ERROR_ACCESS_DENIED, "MoveFileExW over a held file: the error");
  CloseHandle(player);
  CheckBytes(ReadFileBytes(target).value_or(""), "finished", "the held target is as it was");
  CheckBytes(ReadFileBytes(finished).value_or(""), "finished again", "the finished file stays");
  CheckFileHold(paths);
}
