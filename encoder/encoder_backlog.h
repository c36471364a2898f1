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
// before it gives any out. After it, a count that stood still this long is not waited on
// again until it moves: Media Foundation does not say when the count moves with
// throttling off or for a hardware encoder, and one that stopped would cost every later
// frame this long.
inline constexpr std::chrono::milliseconds kStalledEncoder{500};

class EncoderBacklog {
 public:
  EncoderBacklog(IMFSinkWriter* writer, DWORD videoStreamIndex) : writer_(writer), stream_(videoStreamIndex) {}

  // Returns once the writer holds no more than the allowed count of video samples it
  // has not encoded, at once when its statistics cannot be had or its count stands where
  // it stopped, or after a stall.
  void WaitWhileBehind();

 private:
  // Received less encoded, and the encoded count; false when the writer does not say.
  bool Held(uint64_t* held, uint64_t* encoded) const;
  // The count stood still a whole wait after samples were encoded: says so, one line a
  // stop (each cost a stall, so at most one line every 500 ms).
  void Stopped(uint64_t encoded);

  IMFSinkWriter* writer_;
  DWORD stream_;
  uint64_t allowed_ = kHeldVideoSamples;
  // The encoded count where it last stopped, while it stands there; 0: it moves (a count
  // that stops at 0 doubles the allowance instead).
  uint64_t stoppedAt_ = 0;
};
