#include "encoder/encode_plan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>

#include "encoder/int128_math.h"

// A source shorter than one whole second divides by zero seconds in target-size
// mode and relies on that giving +infinity, which the ceiling then catches.
static_assert(std::numeric_limits<double>::is_iec559);

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;
constexpr int32_t kInt32Max = std::numeric_limits<int32_t>::max();
constexpr double kFullHdPixels = 1920.0 * 1080.0;
constexpr double kFullHdBitrate = 8'000'000.0;  // bits per second at 30 fps, quality 100
constexpr double kBitrateLimit = 4294967296.0;  // 2^32: no longer fits videoBitrate
constexpr uint64_t kTargetBufferDivisor = 10;   // the buffer: a tenth of the target size's video bits

bool IsWhole(FrameRate rate) { return rate.denominator == 1; }

bool SameRate(FrameRate a, FrameRate b) {
  return int64_t(a.numerator) * b.denominator == int64_t(b.numerator) * a.denominator;
}

FrameRate Reduced(int32_t numerator, int32_t denominator) {
  const int32_t divisor = std::gcd(numerator, denominator);
  return {numerator / divisor, denominator / divisor};
}

double FramesPerSecond(FrameRate rate) { return double(rate.numerator) / double(rate.denominator); }

// A whole rate keeps the truncating integer division (30 gives 333,333); a fractional
// one is rounded to the nearest unit (30000/1001 gives 333,667).
int64_t FrameDurationOf(FrameRate rate) {
  if (IsWhole(rate)) return kUnitsPerSecond / rate.numerator;
  return (2 * kUnitsPerSecond * rate.denominator + rate.numerator) / (2 * int64_t{rate.numerator});
}

// Whole rates take the length in seconds first and multiply in double precision, so
// the count can fall one below the exact one (123 frames at 30 give 122); every
// whole-number figure depends on that. A fractional rate is counted exactly.
int64_t OutputFrames(int32_t frameCount, FrameRate source, FrameRate target) {
  if (IsWhole(source) && IsWhole(target)) {
    const double durationSeconds = double(frameCount) / double(source.numerator);
    return static_cast<int64_t>(double(target.numerator) * durationSeconds);
  }
  const WideInt frames =
      WideInt{frameCount} * source.denominator * target.numerator / (WideInt{source.numerator} * target.denominator);
  return SaturateToInt64(frames);
}

int64_t WholeSeconds(int32_t frameCount, FrameRate source) {
  if (IsWhole(source)) return static_cast<int64_t>(double(frameCount) / double(source.numerator));
  return int64_t{frameCount} * source.denominator / source.numerator;
}

double QualityBitrate(int64_t pixels, FrameRate target, int32_t quality) {
  return double(pixels) / kFullHdPixels * kFullHdBitrate * (FramesPerSecond(target) / 30.0) *
         std::pow(double(quality) / 100.0, 1.5);
}

struct TargetBitrate {
  double rate;  // bits per second
  TargetBitrateRule rule;
};

// The audio estimate and the divisor both use whole seconds; the video keeps at
// least half the budget however much the audio would take.
TargetBitrate TargetSizeBitrate(double targetSizeMB, int32_t audioBitrate, int64_t wholeSeconds) {
  const double totalBits = targetSizeMB * 1024.0 * 1024.0 * 8.0;
  const double audioBits = double(audioBitrate) * 1000.0 * double(wholeSeconds);
  const bool audioOverHalf = totalBits - audioBits < totalBits * 0.5;
  const double videoBits = std::max(totalBits - audioBits, totalBits * 0.5);
  const double rate = videoBits / double(wholeSeconds);
  if (rate < kMinTargetBitrate) return {kMinTargetBitrate, TargetBitrateRule::kFloor};
  if (rate > kMaxTargetBitrate) return {kMaxTargetBitrate, TargetBitrateRule::kCeiling};
  return {rate, audioOverHalf ? TargetBitrateRule::kVideoHalf : TargetBitrateRule::kShare};
}

FrameRate SourceRateOf(const OutputJob& job) {
  return job.scale > 0 ? Reduced(std::max(job.rate, 1), job.scale) : FrameRate{30, 1};
}

}  // namespace

EncodePlan MakeEncodePlan(const OutputJob& job, const ExportSettingsRecord& settings) {
  EncodePlan plan{};
  plan.encodable = true;
  const auto refuseUnless = [&plan](bool fits) { plan.encodable = plan.encodable && fits; };

  plan.sourceFps = job.scale > 0 ? job.rate / job.scale : 30;
  refuseUnless(job.scale <= 0 || job.rate > 0);
  plan.sourceRate = SourceRateOf(job);

  if (settings.UseCustomFPS) {
    plan.targetFps = settings.OutputFPS;
    refuseUnless(settings.OutputFPS > 0);
    plan.targetRate = {std::max(settings.OutputFPS, 1), 1};
  } else {
    plan.targetFps = plan.sourceFps;
    plan.targetRate = plan.sourceRate;
  }
  plan.retimed = settings.UseCustomFPS && !SameRate(plan.sourceRate, plan.targetRate);

  plan.frameDuration = FrameDurationOf(plan.targetRate);
  refuseUnless(plan.frameDuration > 0);
  plan.frameDuration = std::max<int64_t>(plan.frameDuration, 1);

  // A negative frame count gives no output frame at all, as 0 does: writing begins and
  // the file is finished empty. Only counts past int32 are refused.
  const int32_t frameCount = job.frameCount;
  const int64_t outputFrames = OutputFrames(frameCount, plan.sourceRate, plan.targetRate);
  refuseUnless(outputFrames <= kInt32Max);
  plan.outputFrameCount = SaturateToInt32(outputFrames);
  // The end of the last video sample must still be a representable time.
  refuseUnless(WideInt{plan.outputFrameCount} * plan.frameDuration <= std::numeric_limits<int64_t>::max());

  refuseUnless(job.width >= 0 && job.height >= 0);
  const int64_t pixels = int64_t{std::max(job.width, 0)} * std::max(job.height, 0);
  refuseUnless(pixels <= kInt32Max / 3);

  const int64_t wholeSeconds = WholeSeconds(frameCount, plan.sourceRate);
  const double bitrate = settings.UseTargetSize
                             ? TargetSizeBitrate(settings.TargetSizeMB, settings.AudioBitrate, wholeSeconds).rate
                             : QualityBitrate(pixels, plan.targetRate, settings.VideoQuality);
  // NaN (a negative quality, an empty budget over no time) has no nearest value.
  refuseUnless(bitrate >= 0.0 && bitrate < kBitrateLimit);
  plan.videoBitrate = bitrate >= kBitrateLimit ? std::numeric_limits<uint32_t>::max()
                      : bitrate >= 0.0         ? static_cast<uint32_t>(bitrate)
                                               : 0;

  // A size asked is a limit: the buffer a tenth of the whole length's bits, so the file
  // cannot end far over it however hard its first seconds are, and short enough that
  // the encoder still spends the budget where the picture needs it.
  if (settings.UseTargetSize && wholeSeconds > 0)
    plan.videoBufferBits = static_cast<uint32_t>(
        std::min<uint64_t>(uint64_t{plan.videoBitrate} * uint64_t(wholeSeconds) / kTargetBufferDivisor, UINT32_MAX));

  refuseUnless(settings.AudioBitrate >= 0 && settings.AudioBitrate <= kInt32Max / 125);
  plan.aacBytesPerSecond = static_cast<uint32_t>(std::clamp(settings.AudioBitrate, 0, kInt32Max / 125) * 125);
  return plan;
}

TargetBitrateRule TargetSizeBitrateRule(const OutputJob& job, const ExportSettingsRecord& settings) {
  return TargetSizeBitrate(settings.TargetSizeMB, settings.AudioBitrate,
                           WholeSeconds(job.frameCount, SourceRateOf(job)))
      .rule;
}
