#pragma once
// What the writer reads from a buffer the stand-in made, without passing the gate.
#include <optional>

#include "standin/mf_interfaces.h"

namespace standin {

struct BufferBytes {
  const BYTE* data;
  DWORD length;  // the current length, not the capacity
};

// nullopt for a buffer the stand-in did not make.
std::optional<BufferBytes> BytesOf(IMFMediaBuffer* buffer);

}  // namespace standin
