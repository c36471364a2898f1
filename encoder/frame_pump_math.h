#pragma once
// The pure computations of the frame pump: which source frames an output frame
// shows, turning host frames top row first, and cutting audio. The blend of two frames
// is encoder/blend_frames.h.
#include <cstddef>
#include <cstdint>

#include "encoder/encode_plan.h"

struct FrameMapping {
  int32_t sourceIndex;
  int32_t nextIndex;
  float fraction;  // weight of the frame at nextIndex
};

// Output frame i of an output at targetRate over frameCount source frames at sourceRate
// (both rates above 0, as the plan gives them). Indices stay within 0..frameCount-1.
FrameMapping MapOutputFrame(int32_t i, FrameRate sourceRate, FrameRate targetRate, int32_t frameCount);

// Copies height rows of width*3 bytes from hostFrame to destination in reverse row order.
void FlipRows(const uint8_t* hostFrame, uint8_t* destination, int32_t width, int32_t height);

struct AudioSpan {
  int32_t first;  // first sample frame
  int32_t count;  // sample frames
};

// The audio of output frame i at targetRate; consecutive spans abut. Sample frames past
// the int32 range the host can address saturate, so such spans come back empty.
AudioSpan AudioSlice(int32_t i, int32_t audioRate, FrameRate targetRate);

// 100-ns units that samplesRead sample frames last at audioRate (0 when audioRate <= 0).
int64_t AudioSampleDuration(int32_t samplesRead, int32_t audioRate);
