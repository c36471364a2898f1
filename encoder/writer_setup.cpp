#include "encoder/writer_setup.h"

#include "encoder/com_reference.h"

namespace {

constexpr UINT32 kProgressive = 2;          // MFVideoInterlace_Progressive
constexpr UINT32 kH264HighProfile = 100;    // eAVEncH264VProfile_High
constexpr UINT32 kAacProfileLevel2 = 0x29;  // ISO/IEC 14496-3 "AAC Profile level 2"

UINT64 PackPair(UINT32 upper, UINT32 lower) { return (UINT64(upper) << 32) | lower; }

// One attribute a media type of the set-up is given: a GUID, or a number of 32 or 64 bits.
struct TypeAttribute {
  enum class Kind { kGuid, kNumber32, kNumber64 };
  const GUID* key = nullptr;  // null: past the type's last attribute
  Kind kind = Kind::kGuid;
  const GUID* guid = nullptr;
  UINT64 number = 0;
};

TypeAttribute Guid(const GUID& key, const GUID& value) {
  return {.key = &key, .kind = TypeAttribute::Kind::kGuid, .guid = &value};
}
TypeAttribute Number32(const GUID& key, UINT32 value) {
  return {.key = &key, .kind = TypeAttribute::Kind::kNumber32, .number = value};
}
TypeAttribute Number64(const GUID& key, UINT64 value) {
  return {.key = &key, .kind = TypeAttribute::Kind::kNumber64, .number = value};
}

// Setter results are not looked at: the writer's answer to the finished type decides.
void Apply(IMFMediaType* type, const TypeAttribute& attribute) {
  switch (attribute.kind) {
    case TypeAttribute::Kind::kGuid:
      type->SetGUID(*attribute.key, *attribute.guid);
      break;
    case TypeAttribute::Kind::kNumber32:
      type->SetUINT32(*attribute.key, UINT32(attribute.number));
      break;
    case TypeAttribute::Kind::kNumber64:
      type->SetUINT64(*attribute.key, attribute.number);
      break;
  }
}

// A media type of the set-up and what the writer is told of it: a new stream that it
// encodes to (its index written to *stream), or the input of the stream at *stream.
struct DeclaredType {
  bool input;
  DWORD* stream;
  TypeAttribute attributes[7];  // the most any of the four types has
};

// Video stream, video input, audio stream, audio input: the order the writer is told.
constexpr size_t kDeclaredTypes = 4;

// The media types of the set-up, released together in the order they are made.
struct SetupTypes {
  ComReference<IMFMediaType> made[kDeclaredTypes];

  ~SetupTypes() {
    for (ComReference<IMFMediaType>& type : made) type.Reset();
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
  const UINT32 rate = UINT32(job.audioRate), channels = UINT32(job.audioChannels);
  const DeclaredType declared[kDeclaredTypes] = {
      {.input = false,
       .stream = videoStreamIndex,
       .attributes = {Guid(MF_MT_MAJOR_TYPE, MFMediaType_Video), Guid(MF_MT_SUBTYPE, MFVideoFormat_H264),
                      Number32(MF_MT_AVG_BITRATE, plan.videoBitrate), Number64(MF_MT_FRAME_SIZE, frameSize),
                      Number64(MF_MT_FRAME_RATE, frameRate), Number32(MF_MT_INTERLACE_MODE, kProgressive),
                      Number32(MF_MT_MPEG2_PROFILE, kH264HighProfile)}},
      {.input = true,
       .stream = videoStreamIndex,
       .attributes = {Guid(MF_MT_MAJOR_TYPE, MFMediaType_Video), Guid(MF_MT_SUBTYPE, MFVideoFormat_RGB24),
                      Number64(MF_MT_FRAME_SIZE, frameSize), Number64(MF_MT_FRAME_RATE, frameRate),
                      Number32(MF_MT_INTERLACE_MODE, kProgressive),
                      // Positive: the first row of a buffer is the picture's top row.
                      Number32(MF_MT_DEFAULT_STRIDE, UINT32(job.width) * 3u)}},
      {.input = false,
       .stream = audioStreamIndex,
       .attributes = {Guid(MF_MT_MAJOR_TYPE, MFMediaType_Audio), Guid(MF_MT_SUBTYPE, MFAudioFormat_AAC),
                      Number32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate), Number32(MF_MT_AUDIO_NUM_CHANNELS, channels),
                      Number32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, plan.aacBytesPerSecond),
                      Number32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, kAacProfileLevel2)}},
      {.input = true,
       .stream = audioStreamIndex,
       .attributes = {Guid(MF_MT_MAJOR_TYPE, MFMediaType_Audio), Guid(MF_MT_SUBTYPE, MFAudioFormat_PCM),
                      Number32(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate), Number32(MF_MT_AUDIO_NUM_CHANNELS, channels),
                      Number32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16), Number32(MF_MT_AUDIO_BLOCK_ALIGNMENT, channels * 2u),
                      // Unsigned, so a nonsense rate wraps instead of overflowing; the writer refuses it.
                      Number32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, rate * channels * 2u)}},
  };

  // A cap on the picture's bitrate goes to its encoder with the input type. For H.264 the
  // buffer is counted in bytes.
  ComReference<IMFAttributes> videoParameters;
  if (plan.videoBufferBits > 0) {
    if (const HRESULT made = MFCreateAttributes(videoParameters.Out(), 2); FAILED(made)) return made;
    videoParameters->SetUINT32(CODECAPI_AVEncCommonMaxBitRate, plan.videoBitrate);
    videoParameters->SetUINT32(CODECAPI_AVEncCommonBufferSize, plan.videoBufferBits / 8);
  }
  SetupTypes types;
  for (size_t i = 0; i < kDeclaredTypes; ++i) {
    HRESULT answer = MFCreateMediaType(types.made[i].Out());
    if (FAILED(answer)) return answer;
    IMFMediaType* type = types.made[i].Get();
    const DeclaredType& declaration = declared[i];
    for (const TypeAttribute& attribute : declaration.attributes)
      if (attribute.key != nullptr) Apply(type, attribute);
    IMFAttributes* parameters = declaration.stream == videoStreamIndex ? videoParameters.Get() : nullptr;
    answer = declaration.input ? writer->SetInputMediaType(*declaration.stream, type, parameters)
                               : writer->AddStream(type, declaration.stream);
    // An encoder that takes no such cap (Microsoft does not say how one answers) still
    // takes the type alone: the export goes on at the average bitrate.
    if (FAILED(answer) && parameters != nullptr) answer = writer->SetInputMediaType(*declaration.stream, type, nullptr);
    if (FAILED(answer)) return answer;
  }
  return writer->BeginWriting();
}
