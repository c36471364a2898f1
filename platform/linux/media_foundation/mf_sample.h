#pragma once
// What the writer reads from a sample the stand-in made, without passing the gate.
#include <optional>
#include <vector>

#include "platform/linux/ffmpeg/sample_bytes.h"
#include "standin/mf_interfaces.h"

namespace standin {

struct SampleContents {
  std::optional<LONGLONG> time;          // 100-ns units
  std::optional<LONGLONG> duration;      // 100-ns units
  std::vector<IMFMediaBuffer*> buffers;  // not referenced: valid while the sample is
};

// nullopt for a sample the stand-in did not make.
std::optional<SampleContents> ContentsOf(IMFSample* sample);
// The sample as the FFmpeg side reads it.
SampleBytes BytesOf(const SampleContents& contents);

}  // namespace standin
