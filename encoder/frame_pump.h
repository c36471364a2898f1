#pragma once
// The export's inner loop: one pass per output frame, from the host's callbacks to
// the sink writer's two streams.
#include <cstdint>

#include "abi/host_interface.h"
#include "encoder/com_reference.h"
#include "encoder/encode_plan.h"
#include "mf.h"

// What became of one sample.
enum class SampleFate {
  kDropped,  // the buffer or the sample could not be made; nothing reached the writer
  kWritten,  // WriteSample took it
  kRefused,  // WriteSample failed: the writer has failed and takes no later sample
};

// Makes a media buffer of byteCount bytes, has fill(pointer) write all of them straight
// into it while it is locked, and writes it as a sample with the given time and
// duration (100-ns units) to streamIndex. The writer keeps the buffer, so the bytes are
// written once; fill is not called when the buffer could not be had.
template <class Fill>
SampleFate SubmitSample(IMFSinkWriter* writer, DWORD streamIndex, DWORD byteCount, LONGLONG time, LONGLONG duration,
                        const Fill& fill) {
  ComReference<IMFMediaBuffer> buffer;
  if (FAILED(MFCreateMemoryBuffer(byteCount, buffer.Out())) || !buffer) return SampleFate::kDropped;
  BYTE* target = nullptr;
  DWORD maxLength = 0;
  DWORD currentLength = 0;
  if (FAILED(buffer->Lock(&target, &maxLength, &currentLength))) return SampleFate::kDropped;
  fill(target);
  buffer->Unlock();
  buffer->SetCurrentLength(byteCount);
  ComReference<IMFSample> sample;
  if (FAILED(MFCreateSample(sample.Out())) || !sample) return SampleFate::kDropped;
  sample->AddBuffer(buffer.Get());
  sample->SetSampleTime(time);
  sample->SetSampleDuration(duration);
  return SUCCEEDED(writer->WriteSample(streamIndex, sample.Get())) ? SampleFate::kWritten : SampleFate::kRefused;
}

// Writes plan.outputFrameCount output frames and their audio to the two streams of a
// writer that has begun writing, or fewer when the host aborts or the writer refuses a
// sample (the first refusal ends the pump). After each output frame it waits while the
// writer is far behind (EncoderBacklog). The plan must be encodable, made from this job:
// the pump takes its rates, its blending and the frame's size on trust from it.
// False when the writer refused a sample; an abort by the host is not a failure.
// *wroteAny, when given, tells whether the writer took at least one sample.
bool PumpFrames(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD videoStreamIndex,
                DWORD audioStreamIndex, bool* wroteAny = nullptr);
