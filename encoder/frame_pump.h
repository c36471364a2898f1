#pragma once
// The export's inner loop: one pass per output frame, from the host's callbacks to
// the sink writer's two streams.
#include <cstdint>

#include "encoder/encode_plan.h"
#include "mf.h"
#include "base/host_interface.h"

// What became of one sample.
enum class SampleFate {
  kDropped,  // the buffer or the sample could not be made; nothing reached the writer
  kWritten,  // WriteSample took it
  kRefused,  // WriteSample failed: the writer has failed and takes no later sample
};

// Wraps byteCount bytes at data into a media buffer and a sample with the given time
// and duration (100-ns units) and writes it to streamIndex.
SampleFate SubmitSample(IMFSinkWriter* writer, DWORD streamIndex, const uint8_t* data, DWORD byteCount,
                  LONGLONG time, LONGLONG duration);

// Writes plan.outputFrameCount output frames and their audio to the two streams of a
// writer that has begun writing, or fewer when the host aborts or the writer refuses a
// sample (the first refusal ends the pump). Reads UseCustomFPS from ExportSettings.
// False only when the working buffer could not be allocated; then no callback has been
// called and nothing has been written.
bool PumpFrames(const OutputJob& job, const EncodePlan& plan, IMFSinkWriter* writer, DWORD videoStreamIndex,
                DWORD audioStreamIndex);
