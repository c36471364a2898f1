#include "platform/linux/media_foundation/writer_rules.h"

#include "platform/linux/common/platform_personality.h"

namespace standin {
namespace {

// AAC Encoder: "44100 or 48000".
constexpr uint32_t kWindowsAacRates[] = {44100, 48000};
// AAC Encoder: 1 or 2 channels; 6 (5.1) from Windows 10 on.
constexpr uint32_t kWindowsAacChannels[] = {1, 2, 6};
// AAC Encoder: 96, 128, 160 and 192 kbps; no revision of the page lists more.
constexpr uint32_t kWindowsAacByteRates[] = {12000, 16000, 20000, 24000};
// FFmpeg's AAC encoder has a channel configuration for 1 to 6 and for 8 (7.1), none for 7.
constexpr uint32_t kFfmpegAacChannels[] = {1, 2, 3, 4, 5, 6, 8};

constexpr WriterRules kFfmpeg{
    .personality = WriterPersonality::kFfmpeg,
    .name = "FFmpeg",
    .aacSampleRates = {},
    .aacChannels = kFfmpegAacChannels,
    .aacChannelsText = "1 to 6 or 8 channels (it has no layout for 7)",
    .aacBytesPerSecond = {},
    .aacSixChannelByteFactor = 1,
    // 0 leaves libx264 its quality-based default.
    .minVideoBitrate = 0,
    // Level 6.2 (8192x4352 is one such frame); libx264 keeps to no macroblock rate.
    .maxFrameMacroblocks = 139264,
    .maxMacroblocksPerSecond = 0,
    .highestLevel = "6.2",
    .largestFrame = "8192x4352",
    .levelLimitsInferred = false,
    .encoderLimitsAtInputType = false,
    .encoderRefusal = MF_E_INVALIDMEDIATYPE,
    .rgbWithoutStrideBottomUp = false,
    .rateControl = RateControl::kAverageHeldClose,
    .bFrames = true,
    .cabac = true,
    .halfBlendsAveragedInYuv = true,
    .honoursDisableThrottling = false,
    .fileCreatedWhenMade = false,
    .fileSharedForReadAndDelete = false,
    .fileOpenAfterRelease = false,
    .comRequired = false,
    .fragmentedThenFastStart = true,
    .editLists = true,
};

constexpr WriterRules kWindows{
    .personality = WriterPersonality::kWindows,
    .name = "Windows",
    .aacSampleRates = kWindowsAacRates,
    .aacChannels = kWindowsAacChannels,
    .aacChannelsText = "1, 2 or 6 channels (6 from Windows 10 on)",
    .aacBytesPerSecond = kWindowsAacByteRates,
    .aacSixChannelByteFactor = 6,
    // H.264 Video Encoder: MF_MT_AVG_BITRATE "must be greater than zero".
    .minVideoBitrate = 1,
    // Level 5.2: 36,864 macroblocks a frame (4096x2304), 2,073,600 a second. Inferred.
    .maxFrameMacroblocks = 36864,
    .maxMacroblocksPerSecond = 2073600,
    .highestLevel = "5.2",
    .largestFrame = "4096x2304",
    .levelLimitsInferred = true,
    // IMFSinkWriter::SetInputMediaType: no encoder for the pair, MF_E_TOPO_CODEC_NOT_FOUND.
    .encoderLimitsAtInputType = true,
    .encoderRefusal = MF_E_TOPO_CODEC_NOT_FOUND,
    // MF_MT_DEFAULT_STRIDE; Image Stride: without the attribute the bitmap header's rule,
    // RGB bottom row first.
    .rgbWithoutStrideBottomUp = true,
    // H.264 Video Encoder: unconstrained VBR by default; no B-frames; CABAC off.
    .rateControl = RateControl::kAverageUnconstrained,
    .bFrames = false,
    .cabac = false,
    .halfBlendsAveragedInYuv = false,
    // MF_SINK_WRITER_DISABLE_THROTTLING: with TRUE, WriteSample does not block.
    .honoursDisableThrottling = true,
    .fileCreatedWhenMade = true,
    // Not documented: the least helpful answers a real implementation gives.
    .fileSharedForReadAndDelete = true,
    .fileOpenAfterRelease = true,
    .comRequired = true,
    .fragmentedThenFastStart = false,
    .editLists = false,
};

}  // namespace

const WriterRules& FfmpegWriterRules() { return kFfmpeg; }
const WriterRules& WindowsWriterRules() { return kWindows; }

const WriterRules& CurrentWriterRules() {
  return ProcessPersonality() == WriterPersonality::kWindows ? kWindows : kFfmpeg;
}

}  // namespace standin
