#pragma once
// Keeps the pump at most a few video samples ahead of a writer that does not throttle:
// without it, frames from a timeline faster than the encoder pile up in the writer
// until memory runs out.
#include <chrono>
#include <cstdint>

#include "mf.h"

// The most video samples the writer may hold that it has not encoded before the pump
// waits. Enough for the writer's own conversion and the encoder's next frame to be ready.
inline constexpr uint64_t kHeldVideoSamples = 8;
// A wait in which the encoded count does not move this long ends all the same: a count
// that stopped must not hold the export up for good. Before the first sample is encoded
// the count allowed doubles too, since an encoder may hold more frames than allowed
// before it gives any out.
inline constexpr std::chrono::milliseconds kStalledEncoder{500};

class EncoderBacklog {
 public:
  EncoderBacklog(IMFSinkWriter* writer, DWORD videoStreamIndex) : writer_(writer), stream_(videoStreamIndex) {}

  // Returns once the writer holds no more than the allowed count of video samples it
  // has not encoded, at once when its statistics cannot be had, or after a stall.
  void WaitWhileBehind();

 private:
  // Received less encoded, and the encoded count; false when the writer does not say.
  bool Held(uint64_t* held, uint64_t* encoded) const;

  IMFSinkWriter* writer_;
  DWORD stream_;
  uint64_t allowed_ = kHeldVideoSamples;
};
