#pragma once
// What the writer reads from a buffer the stand-in made, without passing the gate.
#include <cstddef>
#include <optional>
#include <vector>

#include "standin/mf_interfaces.h"

namespace standin {

struct BufferBytes {
  const BYTE* data;
  DWORD length;  // the current length, not the capacity
};

// nullopt for a buffer the stand-in did not make.
std::optional<BufferBytes> BytesOf(IMFMediaBuffer* buffer);

// The current lengths of buffers together; nullopt when one of them is not the stand-in's.
std::optional<size_t> TotalBytesOf(const std::vector<IMFMediaBuffer*>& buffers);

}  // namespace standin
