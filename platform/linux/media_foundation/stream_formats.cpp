/*
 * Turns the attributes of a caller's media types into the formats the encoders are set up with, or
 * into a sentence that says why a type is refused. ReadOutputType comes first and produces the
 * stream's format; ReadEncodingParameters may then adjust it, and CheckInputType compares an input
 * type with it. The checks return no text when they accept, and Answer turns that into an HRESULT
 * and the caller's refusal text. The writer rules decide whether the encoder's limits are applied
 * to the output type or only when the input type is set. Nothing is kept between calls.
 */
#include "platform/linux/media_foundation/stream_formats.h"

#include <algorithm>
#include <cstdint>

#include "platform/linux/ffmpeg/media_encoder.h"
#include "platform/linux/media_foundation/mf_guid_names.h"
#include "standin/writer_limits.h"

namespace standin {
namespace {

constexpr UINT32 kProgressive = MFVideoInterlace_Progressive;
// The encoder is told the profile by the number the caller's type carries.
static_assert(eAVEncH264VProfile_Base == kH264Baseline && eAVEncH264VProfile_Main == kH264Main &&
              eAVEncH264VProfile_High == kH264High);
// The largest coded picture buffer H.264 knows (level 6.2, High profile), in bits.
constexpr UINT64 kMaxBitsPerFrame = 1'000'000'000;

using Check = std::optional<std::string>;

std::string Pair(UINT64 first, char separator, UINT64 second) {
  return std::to_string(first) + separator + std::to_string(second);
}

Check Missing(const char* stream, const char* attribute) {
  return std::string("the ") + stream + " type has no " + attribute;
}

// A type that does not state its interlace mode is accepted. The text begins in the middle of a
// sentence because the callers put "H.264 " or "RGB24 input " in front.
Check ProgressiveOrUnsaid(const AttributeStore& type) {
  const auto mode = type.GetUINT32(MF_MT_INTERLACE_MODE);
  if (!mode || *mode == kProgressive) return std::nullopt;
  return "interlace mode " + std::to_string(*mode) + " refused: the encoder takes progressive frames only (2)";
}

std::string TypeName(const AttributeStore& type) {
  const auto major = type.GetGUID(MF_MT_MAJOR_TYPE);
  const auto subtype = type.GetGUID(MF_MT_SUBTYPE);
  return (major ? GuidName(*major) : "no major type") + "/" + (subtype ? GuidName(*subtype) : "no subtype");
}

// Both GUIDs have to be present: a type that lacks either matches nothing and is refused by name.
bool HasTypes(const AttributeStore& type, const GUID& major, const GUID& subtype) {
  const auto typeMajor = type.GetGUID(MF_MT_MAJOR_TYPE);
  const auto typeSubtype = type.GetGUID(MF_MT_SUBTYPE);
  return typeMajor && typeSubtype && *typeMajor == major && *typeSubtype == subtype;
}

// Checks what the format's fields need to hold a meaningful value; the encoder's own limits are
// left to VideoEncoderRefusal. The format is written only when every check here has passed.
Check ReadVideoOutput(const AttributeStore& type, const WriterRules& rules, VideoStreamFormat* format) {
  const auto size = type.GetUINT64(MF_MT_FRAME_SIZE);
  const auto rate = type.GetUINT64(MF_MT_FRAME_RATE);
  if (!size) return Missing("H.264", "frame size (MF_MT_FRAME_SIZE)");
  if (!rate) return Missing("H.264", "frame rate (MF_MT_FRAME_RATE)");
  if (Check interlace = ProgressiveOrUnsaid(type)) return "H.264 " + *interlace;
  // Media Foundation packs two 32-bit values into one attribute, the first in the high half:
  // 1920x1080 is 1920 << 32 | 1080. The frame rate below is packed the same way, numerator first.
  const UINT64 width = *size >> 32, height = *size & 0xffffffffu;
  if (Check frame = FrameSidesRefusal(width, height))
    return "H.264 frame " + Pair(width, 'x', height) + " refused: " + *frame;
  const UINT64 numerator = *rate >> 32, denominator = *rate & 0xffffffffu;
  const std::string rateText = "H.264 frame rate " + Pair(numerator, '/', denominator) + " refused: ";
  // The upper bound keeps both numbers within the int fields they are stored in, and the products
  // of the next check within 64 bits. That check refuses 1/215, since 10000000 x 215 = 2150000000
  // is above 2147483647, and lets 1/214 pass with 2140000000.
  if (numerator == 0 || denominator == 0 || numerator > INT32_MAX || denominator > INT32_MAX)
    return rateText + "numerator and denominator must be from 1 to 2147483647";
  // The MP4 track counts a sample's duration in signed 32 bits of the writer's time base:
  // a frame longer than that (about 215 s) could be encoded but never finalized.
  if (UINT64{kVideoTicksPerSecond} * denominator > UINT64{INT32_MAX} * numerator)
    return rateText + "a frame would last longer than an MP4 sample can (2147483647 units of 100 ns, about 215 s)";
  *format = {.width = static_cast<int>(width),
             .height = static_cast<int>(height),
             .rateNumerator = static_cast<int>(numerator),
             .rateDenominator = static_cast<int>(denominator),
             .bitrate = type.GetUINT32(MF_MT_AVG_BITRATE).value_or(0),
             .profile = type.GetUINT32(MF_MT_MPEG2_PROFILE).value_or(eAVEncH264VProfile_High),
             .averageHeldClose = rules.rateControl == RateControl::kAverageHeldClose,
             .maxBitrate = 0,
             .bufferBits = 0,
             .bFrames = rules.bFrames,
             .cabac = rules.cabac,
             .averageHalfBlends = rules.halfBlendsAveragedInYuv};
  // A missing bitrate is carried as 0 and left to VideoEncoderRefusal, and a missing profile
  // becomes High. The peak rate and buffer size stay 0 until ReadEncodingParameters sets them.
  return std::nullopt;
}

// Expects a format that ReadVideoOutput accepted, with a rate of nonzero terms. The first limit
// that is broken gives the text.
Check VideoEncoderRefusal(const VideoStreamFormat& format, const WriterRules& rules) {
  const std::string frame = "H.264 frame " + Pair(format.width, 'x', format.height) + " refused: ";
  if (Check refused = FrameSizeRefusal(format.width, format.height, rules)) return frame + *refused;
  const std::string rate = Pair(format.rateNumerator, '/', format.rateDenominator);
  if (Check refused =
          MacroblockRateRefusal(format.width, format.height, format.rateNumerator, format.rateDenominator, rules))
    return "H.264 frame " + Pair(format.width, 'x', format.height) + " at " + rate + " fps refused: " + *refused;
  // The bitrate is judged alone here and per frame in the next check, which multiplies instead of
  // dividing: 4000000000 bit/s at 2/1 fps is refused as 4 x 10^9 against 2 x 10^9, while at 4/1
  // both sides are equal and it passes.
  if (Check refused = VideoBitrateRefusal(format.bitrate, rules))
    return "H.264 bitrate " + std::to_string(format.bitrate) + " bit/s refused: " + *refused;
  // One frame's share of the bitrate sizes the encoder's buffer: above the largest coded
  // picture buffer H.264 knows libx264 allocates gigabytes, and past 2^31 bits it crashes.
  if (UINT64{format.bitrate} * UINT64(format.rateDenominator) > kMaxBitsPerFrame * UINT64(format.rateNumerator))
    return "H.264 bitrate " + std::to_string(format.bitrate) + " bit/s at " + rate +
           " fps refused: a frame would get more than 10^9 bits, the largest buffer H.264's highest level (6.2) holds";
  if (format.profile != eAVEncH264VProfile_Base && format.profile != eAVEncH264VProfile_Main &&
      format.profile != eAVEncH264VProfile_High)
    return "H.264 profile " + std::to_string(format.profile) +
           " refused: the encoder takes 66 (Baseline), 77 (Main) or 100 (High)";
  return std::nullopt;
}

// Only asks that the three attributes are present. Their values are judged by AudioEncoderRefusal,
// which may happen as late as the input type.
Check ReadAudioOutput(const AttributeStore& type, AudioStreamFormat* format) {
  const auto rate = type.GetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND);
  const auto channels = type.GetUINT32(MF_MT_AUDIO_NUM_CHANNELS);
  const auto bytesPerSecond = type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND);
  if (!rate) return Missing("AAC", "sample rate (MF_MT_AUDIO_SAMPLES_PER_SECOND)");
  if (!channels) return Missing("AAC", "channel count (MF_MT_AUDIO_NUM_CHANNELS)");
  if (!bytesPerSecond) return Missing("AAC", "byte rate (MF_MT_AUDIO_AVG_BYTES_PER_SECOND)");
  *format = {static_cast<int>(*rate), static_cast<int>(*channels), *bytesPerSecond};
  return std::nullopt;
}

Check AudioEncoderRefusal(const AudioStreamFormat& format, const WriterRules& rules) {
  // The way back through UINT32 restores what the caller wrote: 4294967295 is held as -1 in the
  // int field, and without this step it would be widened to a huge 64-bit number in the refusal.
  const auto rate = UINT64(UINT32(format.sampleRate)), channels = UINT64(UINT32(format.channels));
  if (Check refused = AacSampleRateRefusal(rate, rules))
    return "AAC sample rate " + std::to_string(rate) + " Hz refused: " + *refused;
  if (Check refused = AacChannelsRefusal(channels, rules))
    return "AAC with " + std::to_string(channels) + " channels refused: " + *refused;
  // Comes after the channel check because the permitted byte rate is looked up with the channel
  // count.
  if (Check refused = AacByteRateRefusal(format.bytesPerSecond, channels, rules))
    return "AAC byte rate " + std::to_string(format.bytesPerSecond) + " refused: " + *refused;
  return std::nullopt;
}

Check EncoderRefusal(const StreamFormat& format, const WriterRules& rules) {
  if (const auto* video = std::get_if<VideoStreamFormat>(&format)) return VideoEncoderRefusal(*video, rules);
  return AudioEncoderRefusal(std::get<AudioStreamFormat>(format), rules);
}

// Needs the accepted output format, since size and rate must equal the stream's. The layout is
// written only when the input is accepted.
Check CheckVideoInput(const VideoStreamFormat& output, const AttributeStore& type, const WriterRules& rules,
                      VideoInputLayout* layout) {
  if (!HasTypes(type, MFMediaType_Video, MFVideoFormat_RGB24))
    return "input " + TypeName(type) + " refused: the H.264 stream takes MFMediaType_Video/MFVideoFormat_RGB24";
  if (Check interlace = ProgressiveOrUnsaid(type)) return "RGB24 input " + *interlace;
  // Packed like the attribute, width in the high half, so both sides are compared at once.
  const UINT64 size = (static_cast<UINT64>(output.width) << 32) | static_cast<UINT64>(output.height);
  const std::string outputSize = Pair(output.width, 'x', output.height);
  const auto inputSize = type.GetUINT64(MF_MT_FRAME_SIZE);
  if (!inputSize) return "RGB24 input has no frame size; the H.264 stream is " + outputSize;
  if (*inputSize != size)
    return "RGB24 input frame " + Pair(*inputSize >> 32, 'x', *inputSize & 0xffffffffu) +
           " refused: the H.264 stream is " + outputSize + " and the writer does not scale";
  // The input may leave its rate out; its frame size it may not.
  if (const auto rate = type.GetUINT64(MF_MT_FRAME_RATE)) {
    // The same rate, however it is written: 60:2 is 30:1.
    const UINT64 numerator = *rate >> 32, denominator = *rate & 0xffffffffu;
    // Cross-multiplying avoids rounding: 60/2 against 30/1 compares 60 x 1 with 2 x 30. A zero
    // denominator needs its own test, because 0/0 makes both products zero and would pass as
    // equal.
    if (numerator * static_cast<UINT64>(output.rateDenominator) !=
            denominator * static_cast<UINT64>(output.rateNumerator) ||
        denominator == 0)
      return "RGB24 input frame rate " + Pair(numerator, '/', denominator) + " refused: the H.264 stream runs at " +
             Pair(output.rateNumerator, '/', output.rateDenominator) + " and the writer does not re-time";
  }
  const int64_t rowBytes = int64_t{output.width} * 3;
  // A type without a stride gets the row order the rules name, so the same input can be read
  // either way up under different rules.
  const int64_t unsaid = rules.rgbWithoutStrideBottomUp ? -rowBytes : rowBytes;
  // The attribute is unsigned but carries a signed number. For a width of 640 a bottom-up stride
  // is stored as 4294965376 and becomes -1920 here.
  const int64_t stride =
      static_cast<int32_t>(type.GetUINT32(MF_MT_DEFAULT_STRIDE).value_or(static_cast<UINT32>(unsaid)));
  // Padded rows are refused too: a width of 638 needs exactly 1914 bytes, so a stride rounded up
  // to 1916 does not pass.
  if (stride != rowBytes && stride != -rowBytes)
    return "RGB24 input stride " + std::to_string(stride) +
           " refused: rows are width x 3 = " + std::to_string(rowBytes) + " bytes with no gap, " +
           std::to_string(rowBytes) + " top row first or -" + std::to_string(rowBytes) + " bottom row first";
  layout->bottomRowFirst = stride < 0;
  return std::nullopt;
}

// Sample rate, channel count and sample size must be stated. Block alignment and byte rate may be
// missing, but have to agree with the others when present: 48000 Hz stereo gives 4 and 192000.
Check CheckAudioInput(const AudioStreamFormat& output, const AttributeStore& type) {
  if (!HasTypes(type, MFMediaType_Audio, MFAudioFormat_PCM))
    return "input " + TypeName(type) + " refused: the AAC stream takes MFMediaType_Audio/MFAudioFormat_PCM";
  const UINT32 rate = static_cast<UINT32>(output.sampleRate), channels = static_cast<UINT32>(output.channels);
  const auto differs = [&](const GUID& key, UINT32 expected, const char* what) -> Check {
    const auto value = type.GetUINT32(key);
    // An absent attribute compares unequal to any number, so it is refused as "missing".
    if (value == expected) return std::nullopt;
    return std::string("PCM input ") + what + " " + (value ? std::to_string(*value) : std::string("missing")) +
           " refused: the AAC stream needs " + std::to_string(expected) + " (the writer does not resample or remix)";
  };
  if (Check c = differs(MF_MT_AUDIO_SAMPLES_PER_SECOND, rate, "sample rate")) return c;
  if (Check c = differs(MF_MT_AUDIO_NUM_CHANNELS, channels, "channel count")) return c;
  if (type.GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE) != 16u) {
    const auto bits = type.GetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE);
    return "PCM input of " + (bits ? std::to_string(*bits) : std::string("unsaid")) +
           " bits a sample refused: the writer takes 16-bit samples";
  }
  // An absent value is replaced by the expected one and cannot differ, so the text below may read
  // the attribute without testing for it. The byte rate check relies on the same thing.
  if (type.GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT).value_or(channels * 2) != channels * 2)
    return "PCM input block alignment " + std::to_string(*type.GetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT)) +
           " refused: " + std::to_string(channels) + " channels of 16 bits make " + std::to_string(channels * 2);
  if (type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND).value_or(rate * channels * 2) != rate * channels * 2)
    return "PCM input byte rate " + std::to_string(*type.GetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND)) +
           " refused: rate x block alignment is " + std::to_string(rate * channels * 2);
  return std::nullopt;
}

// On acceptance the refusal text is left untouched. Otherwise refusal must point to a string, and
// result is what the caller gets.
HRESULT Answer(Check refused, std::string* refusal, HRESULT result = MF_E_INVALIDMEDIATYPE) {
  if (!refused) return S_OK;
  *refusal = std::move(*refused);
  return result;
}

// The format is assigned even when the type is refused, so a caller must look at the returned text
// before using it.
Check ReadStructure(const AttributeStore& type, const WriterRules& rules, StreamFormat* format) {
  if (HasTypes(type, MFMediaType_Video, MFVideoFormat_H264)) {
    VideoStreamFormat video{};
    Check refused = ReadVideoOutput(type, rules, &video);
    *format = video;
    return refused;
  }
  if (HasTypes(type, MFMediaType_Audio, MFAudioFormat_AAC)) {
    AudioStreamFormat audio{};
    Check refused = ReadAudioOutput(type, &audio);
    *format = audio;
    return refused;
  }
  // Reached by any other pair of types, including a type that lacks its major type or subtype.
  return "output " + TypeName(type) +
         " refused: the writer encodes MFMediaType_Video/MFVideoFormat_H264 and MFMediaType_Audio/MFAudioFormat_AAC";
}

}  // namespace

HRESULT ReadOutputType(const AttributeStore& type, const WriterRules& rules, StreamFormat* format,
                       std::string* refusal) {
  // Read into a local, because ReadStructure fills its target on refusal too; the caller's format
  // changes only on success.
  StreamFormat read;
  Check refused = ReadStructure(type, rules, &read);
  // The limits are applied only to a type that was read completely, since a refused one leaves
  // fields at zero. When the rules put the limits at the input type, CheckInputType applies them
  // instead.
  if (!refused && !rules.encoderLimitsAtInputType) refused = EncoderRefusal(read, rules);
  if (!refused) *format = read;
  return Answer(std::move(refused), refusal);
}

void ReadEncodingParameters(const AttributeStore& parameters, const WriterRules& rules, StreamFormat* format) {
  auto* video = std::get_if<VideoStreamFormat>(format);
  // Audio streams and the other rate controls have no use for these parameters, so they are passed
  // over without a failure.
  if (video == nullptr || rules.rateControl != RateControl::kAverageHeldClose) return;
  // For H.264 the buffer is counted in bytes.
  const uint64_t bufferBits = uint64_t{parameters.GetUINT32(CODECAPI_AVEncCommonBufferSize).value_or(0)} * 8;
  // Multiplied in 64 bits and then capped: 536870912 bytes are 4294967296 bits, one more than the
  // field holds, and become 4294967295. A missing size gives 0.
  video->bufferBits = static_cast<UINT32>(std::min<uint64_t>(bufferBits, UINT32_MAX));
  // Without a stated peak, the average bitrate is also the peak.
  video->maxBitrate = parameters.GetUINT32(CODECAPI_AVEncCommonMaxBitRate).value_or(video->bitrate);
}

HRESULT CheckInputType(const StreamFormat& output, const AttributeStore& type, const WriterRules& rules,
                       VideoInputLayout* layout, std::string* refusal) {
  // Here the stream's output format is on trial, before the input type is looked at. A refusal
  // returns the result the rules name, not the MF_E_INVALIDMEDIATYPE used for the input type
  // itself.
  if (rules.encoderLimitsAtInputType)
    if (Check refused = EncoderRefusal(output, rules)) return Answer(std::move(refused), refusal, rules.encoderRefusal);
  if (const auto* video = std::get_if<VideoStreamFormat>(&output))
    return Answer(CheckVideoInput(*video, type, rules, layout), refusal);
  // Audio has no row order, so the layout is left as the caller set it.
  return Answer(CheckAudioInput(std::get<AudioStreamFormat>(output), type), refusal);
}

}  // namespace standin
