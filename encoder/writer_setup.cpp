#include "encoder/writer_setup.h"

#include "encoder/com_reference.h"

namespace {

constexpr UINT32 kProgressive = 2;          // MFVideoInterlace_Progressive
constexpr UINT32 kH264HighProfile = 100;    // eAVEncH264VProfile_High
constexpr UINT32 kAacProfileLevel2 = 0x29;  // ISO/IEC 14496-3 "AAC Profile level 2"

UINT64 PackPair(UINT32 upper, UINT32 lower) { return (UINT64(upper) << 32) | lower; }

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

}  // namespace

HRESULT CreateSinkWriter(const WCHAR* savePath, IMFSinkWriter** writer) {
  // Without the store the writer is made without the two settings; nothing else changes.
  ComReference<IMFAttributes> attributes;
  const bool haveAttributes = SUCCEEDED(MFCreateAttributes(attributes.Out(), 2)) && attributes;
  if (haveAttributes) {
    attributes->SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS, 1);
    attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, 1);
  }
  const HRESULT created =
      MFCreateSinkWriterFromURL(savePath, nullptr, haveAttributes ? attributes.Get() : nullptr, writer);
  if (FAILED(created)) *writer = nullptr;
  if (SUCCEEDED(created) && !*writer) return E_POINTER;
  return created;
}

HRESULT DeclareStreams(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD* videoStreamIndex,
                       DWORD* audioStreamIndex) {
  const UINT64 frameSize = PackPair(UINT32(job.width), UINT32(job.height));
  const UINT64 frameRate = PackPair(UINT32(plan.targetRate.numerator), UINT32(plan.targetRate.denominator));
  SetupTypes types;
  HRESULT answer = S_OK;

  if (FAILED(answer = MFCreateMediaType(types.videoOutput.Out()))) return answer;
  IMFMediaType* type = types.videoOutput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  type->SetUINT32(MF_MT_AVG_BITRATE, plan.videoBitrate);
  type->SetUINT64(MF_MT_FRAME_SIZE, frameSize);
  type->SetUINT64(MF_MT_FRAME_RATE, frameRate);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  type->SetUINT32(MF_MT_MPEG2_PROFILE, kH264HighProfile);
  if (FAILED(answer = writer->AddStream(type, videoStreamIndex))) return answer;

  if (FAILED(answer = MFCreateMediaType(types.videoInput.Out()))) return answer;
  type = types.videoInput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  type->SetUINT64(MF_MT_FRAME_SIZE, frameSize);
  type->SetUINT64(MF_MT_FRAME_RATE, frameRate);
  type->SetUINT32(MF_MT_INTERLACE_MODE, kProgressive);
  // Positive: the first row of a buffer is the picture's top row.
  type->SetUINT32(MF_MT_DEFAULT_STRIDE, UINT32(job.width) * 3u);
  if (FAILED(answer = writer->SetInputMediaType(*videoStreamIndex, type, nullptr))) return answer;

  if (FAILED(answer = MFCreateMediaType(types.audioOutput.Out()))) return answer;
  type = types.audioOutput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(job.audioRate));
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(job.audioChannels));
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, plan.aacBytesPerSecond);
  type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel2);
  if (FAILED(answer = writer->AddStream(type, audioStreamIndex))) return answer;

  if (FAILED(answer = MFCreateMediaType(types.audioInput.Out()))) return answer;
  type = types.audioInput.Get();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, UINT32(job.audioRate));
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, UINT32(job.audioChannels));
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, UINT32(job.audioChannels) * 2u);
  // Unsigned, so a nonsense rate wraps instead of overflowing; the writer refuses it.
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, UINT32(job.audioRate) * UINT32(job.audioChannels) * 2u);
  if (FAILED(answer = writer->SetInputMediaType(*audioStreamIndex, type, nullptr))) return answer;

  return writer->BeginWriting();
}
