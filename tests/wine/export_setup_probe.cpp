/*
 * Tries an export's set-up on the running platform and turns how far it got into the outcome to
 * expect. ProbeExportSetup starts COM and Media Foundation around AskWriter; ExpectedExportFor and
 * NameOf then only map the resulting SetupReach.
 */
#include "tests/wine/export_setup_probe.h"

#include "encoder/com_apartment.h"
#include "encoder/encode_plan.h"
#include "encoder/export_messages.h"
#include "encoder/writer_setup.h"
#include "settings/export_settings.h"

namespace {

SetupAnswer AskWriter(const OutputJob& job) {
  IMFSinkWriter* writer = nullptr;
  const HRESULT created = CreateSinkWriter(job.savePath, &writer);
  if (FAILED(created)) return {SetupReach::kNoWriter, created};
  DWORD video = 0;
  DWORD audio = 0;
  const HRESULT declared = DeclareStreams(job, MakeEncodePlan(job, ExportSettingsRecord{}), writer, &video, &audio);
  // Finalize is valid only once writing has begun, so a refused set-up is just released. Its
  // result is dropped: a failure here still reports kWriting.
  if (SUCCEEDED(declared)) writer->Finalize();
  writer->Release();
  return {SUCCEEDED(declared) ? SetupReach::kWriting : SetupReach::kStreamsRefused, declared};
}

}  // namespace

SetupAnswer ProbeExportSetup(const OutputJob& job) {
  // COM as the export has it; a thread that cannot have it ends as an unstarted export.
  const ComApartment com;
  if (!com.Usable()) return {SetupReach::kNoStartup, E_UNEXPECTED};
  const HRESULT started = MFStartup(MF_VERSION, MFSTARTUP_FULL);
  if (FAILED(started)) return {SetupReach::kNoStartup, started};
  // AskWriter releases its writer before returning, so MFShutdown comes after that release; com,
  // declared first, is destroyed last.
  const SetupAnswer answer = AskWriter(job);
  MFShutdown();
  return answer;
}

ExpectedExport ExpectedExportFor(SetupReach reach) {
  switch (reach) {
    case SetupReach::kNoStartup:
      return {false, export_messages::kStartup, false};
    case SetupReach::kNoWriter:
      // The one refusal without a message: callers then expect zero message boxes.
      return {false, nullptr, false};
    case SetupReach::kStreamsRefused:
      return {false, export_messages::kSetup, false};
    case SetupReach::kWriting:
      break;
  }
  // Outside the switch, so a value beyond the enumerators also returns something.
  return {true, nullptr, true};
}

const char* NameOf(SetupReach reach) {
  switch (reach) {
    case SetupReach::kNoStartup:
      return "MFStartup refused";
    case SetupReach::kNoWriter:
      return "no sink writer";
    case SetupReach::kStreamsRefused:
      return "writer made, its set-up refused";
    case SetupReach::kWriting:
      break;
  }
  return "set-up accepted, writing began";
}
