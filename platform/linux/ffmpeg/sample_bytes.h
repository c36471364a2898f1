#pragma once
// A sample as the FFmpeg side reads it: its times and the bytes of its buffers. The
// front fills it from the caller's sample for one Submit; a stream that reads the bytes
// later holds their memory until it has.
#include <cstddef>
#include <optional>
#include <vector>

#include "standin/win32_types.h"

namespace standin {

// The memory under a buffer's bytes, counted by whoever made it: it is neither freed nor
// reused while a hold is on it.
class CountedMemory {
 public:
  virtual void HoldMemory() = 0;
  virtual void DropMemory() = 0;

 protected:
  ~CountedMemory() = default;
};

struct BufferBytes {
  const BYTE* data;
  DWORD length;  // the current length, not the capacity
  CountedMemory* memory;
};

struct SampleBytes {
  std::optional<LONGLONG> time;      // 100-ns units
  std::optional<LONGLONG> duration;  // 100-ns units
  // Not held: valid while the caller's sample is. nullopt for a buffer whose bytes the
  // writer cannot reach (one the stand-in did not make).
  std::vector<std::optional<BufferBytes>> buffers;

  // The current lengths of the buffers together; nullopt when the writer cannot reach one.
  std::optional<size_t> TotalBytes() const {
    size_t total = 0;
    for (const std::optional<BufferBytes>& bytes : buffers) {
      if (!bytes) return std::nullopt;
      total += bytes->length;
    }
    return total;
  }
};

}  // namespace standin
