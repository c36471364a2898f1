#pragma once
// What the writer reads from a buffer the stand-in made, without passing the gate.
#include <optional>

#include "platform/linux/ffmpeg/sample_bytes.h"
#include "standin/mf_interfaces.h"

namespace standin {

// nullopt for a buffer the stand-in did not make.
std::optional<BufferBytes> BytesOf(IMFMediaBuffer* buffer);

}  // namespace standin
