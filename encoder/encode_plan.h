#pragma once
// The numbers one export derives once from the host's job and the settings.
#include <cstdint>

#include "abi/host_interface.h"
#include "settings/export_settings.h"

// A frame rate as a reduced ratio, numerator and denominator both above 0.
struct FrameRate {
  int32_t numerator;
  int32_t denominator;
};

struct EncodePlan {
  int32_t sourceFps;           // whole frames per second of the source (rate / scale, truncated)
  int32_t targetFps;           // whole frames per second of the output
  int32_t outputFrameCount;    // frames PumpFrames writes
  int64_t frameDuration;       // 100-ns units per video sample
  uint32_t videoBitrate;       // bits per second, H.264 average
  uint32_t aacBytesPerSecond;  // AAC average byte rate
  // The exact rates behind sourceFps and targetFps: rate/scale reduced (30/1 when
  // scale <= 0), and the output's, which is OutputFPS/1 with a custom rate and the
  // source's otherwise. Frame mapping, audio slices and the media types use these.
  FrameRate sourceRate;
  FrameRate targetRate;
  // false when the job is outside what the arithmetic can carry: no positive source or
  // custom rate, a frame shorter than one 100-ns unit, negative sizes,
  // frames of 2^31 bytes or more, more than 2^31 - 1 output frames, sample times past
  // int64, a video bitrate of 2^32 or more or none at all (NaN), an AAC byte rate
  // outside 0..2^31 - 1. The numbers are then saturated, the rates stay above 0, and
  // the export refuses the job.
  bool encodable;
  // A custom output rate that differs from the source's: output frames fall between
  // source frames, and the pump blends the two neighbours.
  bool retimed;
  // Target size: the encoder's buffer, bits, with videoBitrate its highest rate; no
  // stretch of the file can then run more than this over its share. 0: no cap.
  uint32_t videoBufferBits;
};

EncodePlan MakeEncodePlan(const OutputJob& job, const ExportSettingsRecord& settings);

// The target-size bitrate's bounds, bits per second.
inline constexpr double kMinTargetBitrate = 30'000.0;
inline constexpr double kMaxTargetBitrate = 50'000'000.0;

// Which rule settled a target-size bitrate: the video's share of the size per second,
// the floor or the ceiling it was brought to (a source under one whole second takes the
// ceiling), or half the size when the sound would have taken more. For reports that
// explain why a file missed its size.
enum class TargetBitrateRule { kShare, kFloor, kCeiling, kVideoHalf };
TargetBitrateRule TargetSizeBitrateRule(const OutputJob& job, const ExportSettingsRecord& settings);
