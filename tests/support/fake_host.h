#pragma once
// A scripted host for the frame pump and the export: frames and sound made on demand,
// every callback written into an event log.
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "abi/host_interface.h"

namespace pump_test {

using EventLog = std::vector<std::string>;

// A host whose frames and sound are made on demand. Frame k is a flat picture of
// bottom-row-first rows; row r of frame k holds the byte FrameByte(k, r) everywhere,
// so both the picture and its row order can be checked.
struct FakeHost {
  OutputJob job{};
  EventLog& log;
  std::function<uint8_t(int32_t frame, int32_t row)> frameByte = [](int32_t frame, int32_t row) {
    return uint8_t(frame * 16 + row);
  };
  // When set, paints frame k's bottom-row-first bytes instead of frameByte.
  std::function<void(int32_t frame, uint8_t* bytes)> paint;
  std::set<int32_t> missingFrames;  // getVideo answers null for these
  int32_t abortAtCall = -1;         // isAbort answers true on this call (0 = the first)
  // getAudio: what it reports as read, given the count asked for; null data when < 0.
  std::function<int32_t(int32_t asked)> audioRead = [](int32_t asked) { return asked; };
  // When set, gives sample frame s of channel c instead of the ramp (s * 4 + c).
  std::function<int16_t(int64_t sampleFrame, int32_t channel)> sound;

  FakeHost(EventLog& eventLog, int32_t width, int32_t height, int32_t rate, int32_t scale, int32_t frameCount,
           int32_t audioRate, int32_t audioChannels);
  ~FakeHost();

  int32_t abortCalls = 0;
  // The frames handed out; only the last few stay, as a host's cache would keep them.
  std::vector<std::vector<uint8_t>> frames;
  std::vector<int16_t> audio;
};

}  // namespace pump_test
