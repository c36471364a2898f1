#include "tests/encoder/recording_sink_writer.h"

namespace pump_test {

RecordingSinkWriter::~RecordingSinkWriter() {
  for (auto& [stream, sample] : kept_) sample->Release();
}

HRESULT RecordingSinkWriter::WriteSample(DWORD streamIndex, IMFSample* sample) {
  LONGLONG time = -1;
  LONGLONG duration = -1;
  sample->GetSampleTime(&time);
  sample->GetSampleDuration(&duration);
  ++writes_;
  const bool refused = refuseFromWrite > 0 && writes_ >= refuseFromWrite;
  log_.push_back("write " + std::to_string(streamIndex) + " at " + std::to_string(time) + " for " +
                 std::to_string(duration) + (refused ? " refused" : ""));
  if (refused) return E_FAIL;
  sample->AddRef();
  kept_.emplace_back(streamIndex, sample);
  return S_OK;
}

std::vector<WrittenSample> RecordingSinkWriter::Samples(DWORD stream) const {
  std::vector<WrittenSample> samples;
  for (const auto& [index, sample] : kept_) {
    if (index != stream) continue;
    WrittenSample written{index, 0, 0, {}};
    sample->GetSampleTime(&written.time);
    sample->GetSampleDuration(&written.duration);
    IMFMediaBuffer* buffer = nullptr;
    if (SUCCEEDED(sample->GetBufferByIndex(0, &buffer)) && buffer) {
      BYTE* data = nullptr;
      DWORD length = 0;
      buffer->GetCurrentLength(&length);
      if (SUCCEEDED(buffer->Lock(&data, nullptr, nullptr))) {
        written.bytes.assign(data, data + length);
        buffer->Unlock();
      }
      buffer->Release();
    }
    samples.push_back(std::move(written));
  }
  return samples;
}

}  // namespace pump_test
