#pragma once
// What the stand-in writer's encoders and the H.264 format can hold, each with the reason
// for its limit. The writer refuses by these checks, and wavelark-export checks its own
// options by the same ones, so the two never disagree.
#include <cstdint>
#include <optional>
#include <string>

namespace standin {

// libx264's largest picture side, in pixels.
inline constexpr uint64_t kMaxVideoSide = 16384;
// The largest frame H.264's highest level (6.2) holds, in macroblocks of 16x16 pixels
// (8192x4352 is one such frame).
inline constexpr uint64_t kMaxFrameMacroblocks = 139264;
// libx264 takes its bitrate in whole kbit/s; below one it has no bitrate and refuses to
// open. Bits per second.
inline constexpr uint32_t kMinVideoBitrate = 1000;

// Why a frame of this size cannot be encoded, or nothing when it can.
std::optional<std::string> FrameSizeRefusal(uint64_t width, uint64_t height);
// Why FFmpeg's AAC encoder cannot take this sample rate (Hz) or channel count.
std::optional<std::string> AacSampleRateRefusal(uint64_t rate);
std::optional<std::string> AacChannelsRefusal(uint64_t channels);

// The sample rates the AAC encoder takes, ascending: "7350, 8000, ..., 96000".
std::string AacSampleRatesText();

}  // namespace standin
