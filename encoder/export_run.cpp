#include "encoder/export_run.h"

#include "encoder/com_reference.h"
#include "encoder/encode_plan.h"
#include "encoder/frame_pump.h"
#include "mf.h"
#include "base/plugin_state.h"
#include "settings/export_settings.h"
#include "win32.h"

namespace {

constexpr UINT32 kProgressive = 2;          // MFVideoInterlace_Progressive
constexpr UINT32 kH264HighProfile = 100;    // eAVEncH264VProfile_High
constexpr UINT32 kAacProfileLevel2 = 0x29;  // ISO/IEC 14496-3 "AAC Profile level 2"

const WCHAR* const kErrorCaption = WL_TEXT("エラー");
const WCHAR* const kStartupMessage = WL_TEXT(
    "動画の出力を開始できません。(エンコーダー初期化失敗)\n"
    "（動画の画質や、音声ビットレート、FPSを変更してみてください）");
const WCHAR* const kSetupMessage = WL_TEXT(
    "動画の出力を開始できません。非対応の設定の組み合わせです。\n"
    "（動画の画質や、音声ビットレート、FPSを変更してみてください）");

void ShowError(const WCHAR* text) { MessageBoxW(nullptr, text, kErrorCaption, MB_OK | MB_ICONERROR); }

UINT64 PackPair(UINT32 upper, UINT32 lower) { return (UINT64(upper) << 32) | lower; }

// The export's writer and Media Foundation itself, torn down exactly once on every way
// out of RunExport after MFStartup succeeded. Finalize runs once per writer: asked for
// by Finish once the frames are pumped, otherwise by the teardown, also on a writer that
// never began writing (it fails there, and no result of the teardown is looked at).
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

// The four media types of the set-up, released together in the order they are made.
struct SetupTypes {
  ComReference<IMFMediaType> videoOutput;
  ComReference<IMFMediaType> videoInput;
  ComReference<IMFMediaType> audioOutput;
  ComReference<IMFMediaType> audioInput;

  ~SetupTypes() {
    videoOutput.Reset();
    videoInput.Reset();
    audioOutput.Reset();
    audioInput.Reset();
  }
};

bool CreateWriter(const OutputJob& job, WriterContext& context) {
  // Without the store the writer is made without the two settings; nothing else changes.
  ComReference<IMFAttributes> attributes;
  const bool haveAttributes = SUCCEEDED(MFCreateAttributes(attributes.Out(), 2)) && attributes;
  if (haveAttributes) {
    attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, 1);
  }
  const HRESULT created =
      MFCreateSinkWriterFromURL(job.savePath, nullptr, haveAttributes ? attributes.Get() : nullptr, &context.writer);
  if (FAILED(created)) context.writer = nullptr;
  return context.writer != nullptr;
}

// Declares the H.264 and AAC streams and their RGB24 and PCM inputs and begins
// writing. Setter results are not looked at: the writer's answer to the finished type
// decides.
bool DeclareStreams(const OutputJob& job, const EncodePlan& plan, WriterContext& context) {
  const UINT64 frameSize = PackPair(UINT32(job.width), UINT32(job.height));
  const UINT64 frameRate = PackPair(UINT32(plan.targetRate.numerator), UINT32(plan.targetRate.denominator));
  SetupTypes types;
  IMFSinkWriter* writer = context.writer;

  if (FAILED(MFCreateMediaType(types.videoOutput.Out()))) return false;
  IMFMediaType* type = types.videoOutput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  type->SetUINT32(MF_MT_AVG_BITRATE, plan.videoBitrate);
  type->SetUINT64(MF_MT_FRAME_SIZE, frameSize);
  type->SetUINT64(MF_MT_FRAME_RATE, frameRate);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  type->SetUINT32(MF_MT_MPEG2_PROFILE, kH264HighProfile);
  if (FAILED(writer->AddStream(type, &context.videoStreamIndex))) return false;

  if (FAILED(MFCreateMediaType(types.videoInput.Out()))) return false;
  type = types.videoInput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  type->SetUINT64(MF_MT_FRAME_SIZE, frameSize);
  type->SetUINT64(MF_MT_FRAME_RATE, frameRate);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  // Positive: the first row of a buffer is the picture's top row.
  type->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(job.width) * 3u);
  if (FAILED(writer->SetInputMediaType(context.videoStreamIndex, type, nullptr))) return false;

  if (FAILED(MFCreateMediaType(types.audioOutput.Out()))) return false;
  type = types.audioOutput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(job.audioRate));
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(job.audioChannels));
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, plan.aacBytesPerSecond);
  type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel2);
  if (FAILED(writer->AddStream(type, &context.audioStreamIndex))) return false;

  if (FAILED(MFCreateMediaType(types.audioInput.Out()))) return false;
  type = types.audioInput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(job.audioRate));
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(job.audioChannels));
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32(job.audioChannels) * 2u);
  // Unsigned, so a nonsense rate wraps instead of overflowing; the writer refuses it.
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32(job.audioRate) * UINT32(job.audioChannels) * 2u);
  if (FAILED(writer->SetInputMediaType(context.audioStreamIndex, type, nullptr))) return false;

  return SUCCEEDED(writer->BeginWriting());
}

bool Export(const OutputJob& job) {
  if (PluginState.settingsWindow) {
    DestroyWindow(PluginState.settingsWindow);
    PluginState.settingsWindow = nullptr;
  }
  if (FAILED(MFStartup(MF_VERSION, MFSTARTUP_FULL))) {
    ShowError(kStartupMessage);
    return false;
  }
  WriterContext context;
  if (!CreateWriter(job, context)) return false;
  const EncodePlan plan = MakeEncodePlan(job, ExportSettings);
  // A plan the arithmetic cannot carry is refused like a combination the writer refuses.
  if (!plan.encodable || !DeclareStreams(job, plan, context)) {
    ShowError(kSetupMessage);
    return false;
  }
  const bool pumped = PumpFrames(job, plan, context.writer, context.videoStreamIndex, context.audioStreamIndex);
  // Once writing has begun the result is whether the file was finished, whatever ended
  // the pump: the last frame, the user's abort, or a sample the writer refused.
  const bool finished = context.Finish();
  return pumped && finished;
}

// A host must not pass these, but the plug-in runs inside the host's process: such a job
// is refused before anything is started or touched.
bool Complete(const OutputJob* job) {
  return job && job->getVideo && job->getAudio && job->isAbort && job->showProgress;
}

}  // namespace

bool RunExport(OutputJob* job) {
  if (!Complete(job)) return false;
  try {
    return Export(*job);
  } catch (...) {
    return false;
  }
}
