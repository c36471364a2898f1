#include "encoder/frame_pump.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>

#include "encoder/com_reference.h"
#include "encoder/frame_pump_math.h"
#include "settings/export_settings.h"

namespace {

// At or below this the output frame shows the earlier source frame alone.
constexpr float kMinBlendFraction = 0.001f;

struct FreeBytes {
  void operator()(uint8_t* bytes) const { std::free(bytes); }
};
using FrameBuffer = std::unique_ptr<uint8_t, FreeBytes>;

bool SameRate(FrameRate a, FrameRate b) {
  return int64_t(a.numerator) * b.denominator == int64_t(b.numerator) * a.denominator;
}

// Bytes of one frame, or 0 when the frame holds no pixels; -1 when one frame would not
// fit in a signed 32-bit count and so in a media buffer.
int64_t FrameBytes(const OutputJob& job) {
  if (job.width <= 0 || job.height <= 0) return 0;
  const int64_t bytes = int64_t(job.width) * job.height * 3;
  return bytes > std::numeric_limits<int32_t>::max() ? -1 : bytes;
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

// Fetches output frame i's picture into output; false when the host had no frame.
bool FetchPicture(const OutputJob& job, const EncodePlan& plan, bool retimed, int32_t i, uint8_t* output,
                  bool hasPixels) {
  const FrameMapping map = MapOutputFrame(i, plan.sourceRate, plan.targetRate, job.frameCount);
  const bool blend = retimed && map.fraction > kMinBlendFraction && map.nextIndex != map.sourceIndex;
  if (blend) {
    // The host keeps the first block valid across the second call.
    const auto* earlier = static_cast<const uint8_t*>(job.getVideo(map.sourceIndex, 0));
    const auto* later = static_cast<const uint8_t*>(job.getVideo(map.nextIndex, 0));
    if (!earlier || !later) return false;
    if (hasPixels) BlendTurned(earlier, later, map.fraction, output, job.width, job.height);
    return true;
  }
  const auto* frame = static_cast<const uint8_t*>(job.getVideo(map.sourceIndex, 0));
  if (!frame) return false;
  if (hasPixels) FlipRows(frame, output, job.width, job.height);
  return true;
}

// Fetches and writes output frame i's slice of audio; audioTime grows by what was written.
SampleFate PumpAudio(const OutputJob& job, const EncodePlan& plan, int32_t i, IMFSinkWriter* writer,
                     DWORD streamIndex, LONGLONG& audioTime) {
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
  const SampleFate fate = SubmitSample(writer, streamIndex, data, DWORD(frames * bytesPerFrame), audioTime, duration);
  if (fate == SampleFate::kWritten) audioTime += duration;
  return fate;
}

}  // namespace

SampleFate SubmitSample(IMFSinkWriter* writer, DWORD streamIndex, const uint8_t* data, DWORD byteCount,
                        LONGLONG time, LONGLONG duration) {
  ComReference<IMFMediaBuffer> buffer;
  if (FAILED(MFCreateMemoryBuffer(byteCount, buffer.Out())) || !buffer) return SampleFate::kDropped;
  BYTE* target = nullptr;
  DWORD maxLength = 0;
  DWORD currentLength = 0;
  if (FAILED(buffer->Lock(&target, &maxLength, &currentLength))) return SampleFate::kDropped;
  std::memcpy(target, data, byteCount);
  buffer->Unlock();
  buffer->SetCurrentLength(byteCount);
  ComReference<IMFSample> sample;
  if (FAILED(MFCreateSample(sample.Out())) || !sample) return SampleFate::kDropped;
  sample->AddBuffer(buffer.Get());
  sample->SetSampleTime(time);
  sample->SetSampleDuration(duration);
  return SUCCEEDED(writer->WriteSample(streamIndex, sample.Get())) ? SampleFate::kWritten : SampleFate::kRefused;
}

bool PumpFrames(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD videoStreamIndex,
                DWORD audioStreamIndex) {
  const int64_t frameBytes = FrameBytes(job);
  if (frameBytes < 0) return false;
  FrameBuffer output;
  if (frameBytes > 0) {
    output.reset(static_cast<uint8_t*>(std::calloc(size_t(frameBytes), 1)));
    if (!output) return false;
  }
  const bool retimed = ExportSettings.UseCustomFPS && !SameRate(plan.sourceRate, plan.targetRate);
  LONGLONG videoTime = 0;
  LONGLONG audioTime = 0;
  for (int32_t i = 0; i < plan.outputFrameCount; ++i) {
    job.showProgress(i, plan.outputFrameCount);
    if (job.isAbort()) break;
    if (FetchPicture(job, plan, retimed, i, output.get(), frameBytes > 0) && frameBytes > 0) {
      const SampleFate video =
          SubmitSample(writer, videoStreamIndex, output.get(), DWORD(frameBytes), videoTime, plan.frameDuration);
      if (video == SampleFate::kRefused) break;
      if (video == SampleFate::kWritten) videoTime += plan.frameDuration;
    }
    if (PumpAudio(job, plan, i, writer, audioStreamIndex, audioTime) == SampleFate::kRefused) break;
  }
  return true;
}
