#include "encoder/export_run.h"

#include "encoder/com_apartment.h"
#include "encoder/encode_plan.h"
#include "encoder/export_messages.h"
#include "encoder/frame_pump.h"
#include "encoder/output_file.h"
#include "encoder/temporary_name.h"
#include "encoder/writer_setup.h"
#include "mf.h"
#include "settings/export_settings.h"
#include "win32.h"

namespace {

void ShowError(const WCHAR* text) { MessageBoxW(nullptr, text, export_messages::kErrorCaption, MB_OK | MB_ICONERROR); }

// Releasing the writer need not close its file: a media sink that keeps a reference of
// its own keeps it open until the sink goes. Shut down, the sink lets go of it now; a
// writer that does not give its sink leaves the file to the bounded wait of
// file_holders. Finalize has finished the file by then, or never will.
void ShutDownMediaSink(IMFSinkWriter* writer) {
  struct SinkReference {
    IMFMediaSink* sink = nullptr;
    ~SinkReference() {
      if (sink) sink->Release();
    }
  } given;
  if (SUCCEEDED(writer->GetServiceForStream(MF_SINK_WRITER_MEDIASINK, GUID_NULL, IID_IMFMediaSink,
                                            reinterpret_cast<void**>(&given.sink))) &&
      given.sink)
    given.sink->Shutdown();
}

// The export's writer and Media Foundation itself, torn down exactly once on every way
// out of RunExport after MFStartup succeeded. Finalize runs once per writer: asked for
// by Finish once the frames are pumped, otherwise by the teardown, also on a writer that
// never began writing (it fails there, and no result of the teardown is looked at). The
// media sink is shut down before the writer is released.
struct WriterContext {
  IMFSinkWriter* writer = nullptr;
  DWORD videoStreamIndex = 0;
  DWORD audioStreamIndex = 0;
  bool finalized = false;

  WriterContext() = default;
  WriterContext(const WriterContext&) = delete;
  WriterContext& operator=(const WriterContext&) = delete;
  ~WriterContext() {
    if (writer) {
      if (!finalized) {
        try {
          writer->Finalize();
        } catch (...) {
        }
      }
      try {
        ShutDownMediaSink(writer);
      } catch (...) {
      }
      try {
        writer->Release();
      } catch (...) {
      }
    }
    try {
      MFShutdown();
    } catch (...) {
    }
  }

  // True when the file is whole. Marked first, so a Finalize that throws is not asked again.
  bool Finish() {
    finalized = true;
    return SUCCEEDED(writer->Finalize());
  }
};

enum class Written { kNothing, kFinishedEmpty, kFinished };

// Media Foundation's part of the export, into the temporary file; once it returns, the
// writer is released and Media Foundation shut down.
Written WriteTemporaryFile(const OutputJob& job, OutputFile& output) {
  WriterContext context;
  // Every slot taken fails this export as a writer that cannot be made would. A name is
  // looked at, then the writer made there: another export's writer made there in between
  // refuses this one, and the name is passed over for the next free one.
  HRESULT created = E_FAIL;
  for (int claim = 0; claim <= temporary_name::kMostSetAside; ++claim) {
    if (!output.ClaimTemporaryName()) return Written::kNothing;
    created = CreateSinkWriter(output.TemporaryPath(), &context.writer);
    if (created != HRESULT_FROM_WIN32(ERROR_SHARING_VIOLATION)) break;
    output.PassOver();
  }
  if (FAILED(created)) {
    output.ExplainUnmadeWriter();
    return Written::kNothing;
  }
  const EncodePlan plan = MakeEncodePlan(job, ExportSettings);
  // A plan the arithmetic cannot carry is refused like a combination the writer refuses.
  if (!plan.encodable ||
      FAILED(DeclareStreams(job, plan, context.writer, &context.videoStreamIndex, &context.audioStreamIndex))) {
    ShowError(export_messages::kSetup);
    return Written::kNothing;
  }
  bool wroteAny = false;
  const bool pumped =
      PumpFrames(job, plan, context.writer, context.videoStreamIndex, context.audioStreamIndex, &wroteAny);
  // Finalize follows whatever ended the pump: the last frame, the user's abort, or a
  // sample the writer refused. The export succeeded when every sample asked for was taken
  // (or the user stopped it) and the file was finished.
  const bool finished = context.Finish();
  if (!pumped || !finished) return Written::kNothing;
  return wroteAny ? Written::kFinished : Written::kFinishedEmpty;
}

bool ExportToFile(const OutputJob& job, void (*beforeWriting)()) {
  // Outlives the writer: the temporary file is replaced or removed only once it is released.
  OutputFile output(job.savePath);
  if (beforeWriting) beforeWriting();
  // Outlives Media Foundation's shutdown. Without COM the writer cannot be made: the
  // export ends as one whose Media Foundation does not start.
  const ComApartment com;
  if (!com.Usable() || FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
    ShowError(export_messages::kStartup);
    return false;
  }
  const Written written = WriteTemporaryFile(job, output);
  return written != Written::kNothing && output.Publish(written == Written::kFinished);
}

// A host must not pass these, but the plug-in runs inside the host's process: such a job
// is refused before anything is started or touched.
bool Complete(const OutputJob* job) {
  return job && job->getVideo && job->getAudio && job->isAbort && job->showProgress;
}

}  // namespace

bool RunExport(OutputJob* job, void (*beforeWriting)()) {
  if (!Complete(job)) return false;
  try {
    return ExportToFile(*job, beforeWriting);
  } catch (...) {
    return false;
  }
}
