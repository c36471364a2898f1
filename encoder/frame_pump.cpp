#include "encoder/frame_pump.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "encoder/blend_frames.h"
#include "encoder/encoder_backlog.h"
#include "encoder/frame_pump_math.h"

namespace {

// At or below this the output frame shows the earlier source frame alone.
constexpr float kMinBlendFraction = 0.001f;

// Bytes of one frame, or 0 when the frame holds no pixels. An encodable plan has
// already refused a frame whose bytes a signed 32-bit count cannot say.
DWORD FrameBytes(const OutputJob& job) {
  if (job.width <= 0 || job.height <= 0) return 0;
  return DWORD(int64_t(job.width) * job.height * 3);
}

// Blends the two host frames straight into output, top row first. The blend works byte
// by byte, so turning the rows while blending gives the same bytes as turning both
// frames first and blending after, for a third of the memory traffic.
void BlendTurned(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* output, int32_t width,
                 int32_t height) {
  const int64_t rowBytes = int64_t(width) * 3;
  for (int32_t r = 0; r < height; ++r) {
    const int64_t hostRow = int64_t(height - 1 - r) * rowBytes;
    BlendFrames(earlier + hostRow, later + hostRow, fraction, output + r * rowBytes, rowBytes);
  }
}

// Fetches output frame i's picture from the host and writes it as one video sample,
// turned (and blended) straight into the sample's locked buffer; videoTime grows by a
// frame when the writer took it. No sample (kDropped) when the host had no frame or
// the frame holds no pixels.
SampleFate PumpVideo(const OutputJob& job, const EncodePlan& plan, int32_t i, DWORD frameBytes, IMFSinkWriter* writer,
                     DWORD streamIndex, LONGLONG& videoTime) {
  const FrameMapping map = MapOutputFrame(i, plan.sourceRate, plan.targetRate, job.frameCount);
  const bool blend = plan.retimed && map.fraction > kMinBlendFraction && map.nextIndex != map.sourceIndex;
  // The host keeps the first block valid across the second call.
  const auto* earlier = static_cast<const uint8_t*>(job.getVideo(map.sourceIndex, 0));
  const auto* later = blend ? static_cast<const uint8_t*>(job.getVideo(map.nextIndex, 0)) : nullptr;
  if (!earlier || (blend && !later) || frameBytes == 0) return SampleFate::kDropped;
  const auto picture = [&](uint8_t* target) {
    if (blend)
      BlendTurned(earlier, later, map.fraction, target, job.width, job.height);
    else
      FlipRows(earlier, target, job.width, job.height);
  };
  const SampleFate fate = SubmitSample(writer, streamIndex, frameBytes, videoTime, plan.frameDuration, picture);
  if (fate == SampleFate::kWritten) videoTime += plan.frameDuration;
  return fate;
}

// Fetches and writes output frame i's slice of audio; audioTime grows by what was written.
SampleFate PumpAudio(const OutputJob& job, const EncodePlan& plan, int32_t i, IMFSinkWriter* writer, DWORD streamIndex,
                     LONGLONG& audioTime) {
  const AudioSpan span = AudioSlice(i, job.audioRate, plan.targetRate);
  if (span.count <= 0) return SampleFate::kDropped;
  int32_t read = 0;
  const auto* data = static_cast<const uint8_t*>(job.getAudio(span.first, span.count, &read, 1));
  if (!data || read <= 0 || job.audioChannels <= 0) return SampleFate::kDropped;
  const int64_t bytesPerFrame = int64_t(job.audioChannels) * 2;
  // More than was asked for cannot have been delivered; and one sample carries at most
  // what a signed 32-bit byte count can say.
  const int64_t frames =
      std::min({int64_t(read), int64_t(span.count), std::numeric_limits<int32_t>::max() / bytesPerFrame});
  const LONGLONG duration = AudioSampleDuration(int32_t(frames), job.audioRate);
  const auto bytes = DWORD(frames * bytesPerFrame);
  const SampleFate fate = SubmitSample(writer, streamIndex, bytes, audioTime, duration,
                                       [&](uint8_t* target) { std::memcpy(target, data, bytes); });
  if (fate == SampleFate::kWritten) audioTime += duration;
  return fate;
}

}  // namespace

bool PumpFrames(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD videoStreamIndex,
                DWORD audioStreamIndex, bool* wroteAny) {
  if (wroteAny) *wroteAny = false;
  const DWORD frameBytes = FrameBytes(job);
  LONGLONG videoTime = 0;
  LONGLONG audioTime = 0;
  EncoderBacklog backlog(writer, videoStreamIndex);
  for (int32_t i = 0; i < plan.outputFrameCount; ++i) {
    job.showProgress(i, plan.outputFrameCount);
    if (job.isAbort()) break;
    // The timeline was not written whole: whatever Finalize then makes of the samples
    // before, the export did not do what it was asked.
    if (PumpVideo(job, plan, i, frameBytes, writer, videoStreamIndex, videoTime) == SampleFate::kRefused ||
        PumpAudio(job, plan, i, writer, audioStreamIndex, audioTime) == SampleFate::kRefused)
      return false;
    if (wroteAny && (videoTime > 0 || audioTime > 0)) *wroteAny = true;
    backlog.WaitWhileBehind();
  }
  return true;
}
