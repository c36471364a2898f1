#pragma once
// What the stand-in writer's encoders and the H.264 format can hold under a personality
// of the writer, each with the reason for its limit. The writer refuses by these checks,
// and wavelark-export checks its own options by the same ones, so the two never disagree.
#include <cstdint>
#include <optional>
#include <string>

namespace standin {

enum class WriterPersonality { kFfmpeg, kWindows };

// A personality's table of what the writer takes and does; its rows are the writer's own.
struct WriterRules;

// The rules of this process's personality.
const WriterRules& CurrentWriterRules();
const WriterRules& FfmpegWriterRules();
const WriterRules& WindowsWriterRules();

// Whether a file the writer leaves unfinished plays up to its last whole fragment (it
// grows as synced fragments), or not at all (its index comes last).
bool UnfinishedFilePlays(const WriterRules& rules);
// The most macroblocks of 16x16 pixels a second the highest level allows; 0: no bound.
uint64_t MostMacroblocksPerSecond(const WriterRules& rules);

// libx264's largest picture side, in pixels.
inline constexpr uint64_t kMaxVideoSide = 16384;
// The largest frame H.264's highest level (6.2) holds, in macroblocks of 16x16 pixels
// (8192x4352 is one such frame).
inline constexpr uint64_t kMaxFrameMacroblocks = 139264;

// Why no H.264 stream of this picture can be made at all: sides odd, 0 or past libx264's.
std::optional<std::string> FrameSidesRefusal(uint64_t width, uint64_t height);
// The sides, then the highest level's macroblocks a frame.
std::optional<std::string> FrameSizeRefusal(uint64_t width, uint64_t height, const WriterRules& rules);
// The highest level's macroblocks a second, at numerator/denominator frames a second.
std::optional<std::string> MacroblockRateRefusal(uint64_t width, uint64_t height, uint64_t numerator,
                                                 uint64_t denominator, const WriterRules& rules);
// Why the H.264 encoder takes no such MF_MT_AVG_BITRATE (bits per second).
std::optional<std::string> VideoBitrateRefusal(uint64_t bitrate, const WriterRules& rules);
// Why the AAC encoder cannot take this sample rate (Hz), channel count or byte rate.
std::optional<std::string> AacSampleRateRefusal(uint64_t rate, const WriterRules& rules);
std::optional<std::string> AacChannelsRefusal(uint64_t channels, const WriterRules& rules);
std::optional<std::string> AacByteRateRefusal(uint64_t bytesPerSecond, uint64_t channels, const WriterRules& rules);

// The sample rates the AAC encoder takes, ascending: "7350, 8000, ..., 96000".
std::string AacSampleRatesText(const WriterRules& rules);
// The byte rates it takes with this many channels: "12000, 16000, 20000 or 24000"; empty
// when it takes any above 0.
std::string AacByteRatesText(uint64_t channels, const WriterRules& rules);

}  // namespace standin
