/*
 * Turns the attribute stores that describe a writer's streams into checked formats. ReadOutputType
 * picks H.264 video or AAC audio by major type and subtype and fills a StreamFormat;
 * CheckInputType then tests an input type against that format, so the output type has to be read
 * first. Input must be RGB24 frames or 16-bit PCM that match the output's size or its sample rate
 * and channels. Every refusal is MF_E_INVALIDMEDIATYPE, and results are written only on success.
 */
#include "platform/linux/mf/stream_formats.h"

#include <cstdint>

#include "platform/linux/media/media_encoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace standin {
namespace {

constexpr UINT32 kProgressive = MFVideoInterlace_Progressive;
constexpr UINT64 kMaxBitsPerFrame = 1'000'000'000;

// A type that leaves the interlace mode out counts as progressive; only an explicit other mode is
// refused.
bool IsProgressiveOrUnsaid(const AttributeStore& type) {
  const auto mode = type.GetUINT32(MF_MT_INTERLACE_MODE);
  return !mode || *mode == kProgressive;
}

// An absent major type or subtype makes this false, so an incomplete type is refused like a wrong
// one.
bool HasTypes(const AttributeStore& type, const GUID& major, const GUID& subtype) {
  const auto typeMajor = type.GetGUID(MF_MT_MAJOR_TYPE);
  const auto typeSubtype = type.GetGUID(MF_MT_SUBTYPE);
  return typeMajor && typeSubtype && *typeMajor == major && *typeSubtype == subtype;
}

bool IsAacSampleRate(int rate) {
  const AVCodec* aac = avcodec_find_encoder_by_name("aac");
  // A missing list means that no rate is accepted, not that any rate is.
  if (aac == nullptr || aac->supported_samplerates == nullptr) return false;
  for (const int* supported = aac->supported_samplerates; *supported != 0; ++supported)
    if (*supported == rate) return true;
  return false;
}

// The AAC encoder's channel configurations: 1 to 6 and 8 (7.1); seven channels have none.
bool IsAacChannelCount(UINT32 channels) { return (channels >= 1 && channels <= 6) || channels == 8; }

HRESULT ReadVideoOutput(const AttributeStore& type, VideoStreamFormat* format) {
  const auto size = type.GetUINT64(MF_MT_FRAME_SIZE);
  const auto rate = type.GetUINT64(MF_MT_FRAME_RATE);
  if (!size || !rate || !IsProgressiveOrUnsaid(type)) return MF_E_INVALIDMEDIATYPE;
  // Two 32-bit values share one attribute, width in the high half and height in the low: 1920x1080
  // is 1920 << 32 | 1080. The frame rate is packed the same way, numerator first.
  const UINT64 width = *size >> 32, height = *size & 0xffffffffu;
  if (width == 0 || height == 0 || width > kMaxVideoSide || height > kMaxVideoSide) return MF_E_INVALIDMEDIATYPE;
  if (width % 2 != 0 || height % 2 != 0) return MF_E_INVALIDMEDIATYPE;  // 4:2:0 halves both sides
  const UINT64 numerator = *rate >> 32, denominator = *rate & 0xffffffffu;
  // The format holds both as int, so larger values are refused before the casts. The bound also
  // keeps bitrate * denominator below 2^63.
  if (numerator == 0 || denominator == 0 || numerator > INT32_MAX || denominator > INT32_MAX)
    return MF_E_INVALIDMEDIATYPE;
  // The MP4 track counts a sample's duration in signed 32 bits of the writer's time base:
  // a frame longer than that (about 215 s) could be encoded but never finalized.
  if (UINT64{kVideoTicksPerSecond} * denominator > UINT64{INT32_MAX} * numerator) return MF_E_INVALIDMEDIATYPE;
  // One frame's share of the bitrate sizes the encoder's buffer: above the largest coded
  // picture buffer H.264 knows (level 6.2, High profile: 10^9 bits) libx264 allocates
  // gigabytes, and past 2^31 bits it crashes.
  const UINT64 bitrate = type.GetUINT32(MF_MT_AVG_BITRATE).value_or(0);
  // Compares bitrate / frame rate with the limit without dividing. At 4,000,000,000 bits per
  // second, 4 frames a second puts 4 * 10^9 on both sides and passes, while 3 a second is refused.
  // An absent bitrate counts as 0 and passes.
  if (bitrate * denominator > kMaxBitsPerFrame * numerator) return MF_E_INVALIDMEDIATYPE;
  // Leaving the profile out selects High, which is stored in the format as if it had been given.
  const UINT32 profile = type.GetUINT32(MF_MT_MPEG2_PROFILE).value_or(eAVEncH264VProfile_High);
  if (profile != eAVEncH264VProfile_Base && profile != eAVEncH264VProfile_Main && profile != eAVEncH264VProfile_High)
    return MF_E_INVALIDMEDIATYPE;
  *format = {static_cast<int>(width),     static_cast<int>(height),
             static_cast<int>(numerator), static_cast<int>(denominator),
             type.GetUINT32(MF_MT_AVG_BITRATE).value_or(0), profile};
  return S_OK;
}

HRESULT ReadAudioOutput(const AttributeStore& type, AudioStreamFormat* format) {
  const auto rate = type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND);
  const auto channels = type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS);
  const auto bytesPerSecond = type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
  // The byte rate has no default: absent or 0 is refused, unlike the video bitrate, where both
  // pass as 0.
  if (!rate || !channels || !bytesPerSecond || *bytesPerSecond == 0) return MF_E_INVALIDMEDIATYPE;
  // The range is tested first because the lookup takes the rate as an int.
  if (*rate > INT32_MAX || !IsAacSampleRate(static_cast<int>(*rate))) return MF_E_INVALIDMEDIATYPE;
  if (!IsAacChannelCount(*channels)) return MF_E_INVALIDMEDIATYPE;
  *format = {static_cast<int>(*rate), static_cast<int>(*channels), *bytesPerSecond};
  return S_OK;
}

HRESULT CheckVideoInput(const VideoStreamFormat& output, const AttributeStore& type, VideoInputLayout* layout) {
  if (!HasTypes(type, MFMediaType_Video, MFVideoFormat_RGB24) || !IsProgressiveOrUnsaid(type))
    return MF_E_INVALIDMEDIATYPE;
  const UINT64 size = (static_cast<UINT64>(output.width) << 32) | static_cast<UINT64>(output.height);
  // An absent size compares unequal too, so the input has to state it, while its frame rate may be
  // left out.
  if (type.GetUINT64(MF_MT_FRAME_SIZE) != size) return MF_E_INVALIDMEDIATYPE;
  if (const auto rate = type.GetUINT64(MF_MT_FRAME_RATE)) {
    // The same rate, however it is written: 60:2 is 30:1.
    const UINT64 numerator = *rate >> 32, denominator = *rate & 0xffffffffu;
    // Cross-multiplied to stay exact. The denominator needs its own test, since 0:0 would make
    // both products 0 and match.
    if (numerator * static_cast<UINT64>(output.rateDenominator) !=
            denominator * static_cast<UINT64>(output.rateNumerator) ||
        denominator == 0)
      return MF_E_INVALIDMEDIATYPE;
  }
  const int64_t rowBytes = int64_t{output.width} * 3;
  // Absent means top row first, the layout the plug-in declares.
  const int64_t stride = static_cast<int32_t>(type.GetUINT32(MF_MT_DEFAULT_STRIDE).value_or(static_cast<UINT32>(rowBytes)));
  // Rows must be tightly packed: a frame 642 pixels wide needs 1926 bytes, and a stride padded to
  // 1928 is refused. A bottom-up image carries -1926 in the same unsigned attribute, hence the
  // signed cast above.
  if (stride != rowBytes && stride != -rowBytes) return MF_E_INVALIDMEDIATYPE;
  layout->bottomRowFirst = stride < 0;
  return S_OK;
}

HRESULT CheckAudioInput(const AudioStreamFormat& output, const AttributeStore& type) {
  if (!HasTypes(type, MFMediaType_Audio, MFAudioFormat_PCM)) return MF_E_INVALIDMEDIATYPE;
  const UINT32 rate = static_cast<UINT32>(output.sampleRate), channels = static_cast<UINT32>(output.channels);
  if (type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND) != rate) return MF_E_INVALIDMEDIATYPE;
  if (type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS) != channels) return MF_E_INVALIDMEDIATYPE;
  if (type.GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE) != 16u) return MF_E_INVALIDMEDIATYPE;
  // Block alignment and byte rate may be left out but must agree when given: 48000 Hz stereo needs
  // 2 * 2 = 4 and 48000 * 4 = 192000.
  if (type.GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT).value_or(channels * 2) != channels * 2)
    return MF_E_INVALIDMEDIATYPE;
  if (type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND).value_or(rate * channels * 2) != rate * channels * 2)
    return MF_E_INVALIDMEDIATYPE;
  return S_OK;
}

}  // namespace

HRESULT ReadOutputType(const AttributeStore& type, StreamFormat* format) {
  if (HasTypes(type, MFMediaType_Video, MFVideoFormat_H264)) {
    VideoStreamFormat video{};
    const HRESULT result = ReadVideoOutput(type, &video);
    if (SUCCEEDED(result)) *format = video;
    return result;
  }
  if (HasTypes(type, MFMediaType_Audio, MFAudioFormat_AAC)) {
    AudioStreamFormat audio{};
    const HRESULT result = ReadAudioOutput(type, &audio);
    if (SUCCEEDED(result)) *format = audio;
    return result;
  }
  return MF_E_INVALIDMEDIATYPE;
}

// The layout is written for video only; an audio output never touches it, so it may be null there.
HRESULT CheckInputType(const StreamFormat& output, const AttributeStore& type, VideoInputLayout* layout) {
  if (const auto* video = std::get_if<VideoStreamFormat>(&output)) return CheckVideoInput(*video, type, layout);
  return CheckAudioInput(std::get<AudioStreamFormat>(output), type);
}

}  // namespace standin
