/*
 * Stands in for a sink writer: accepted samples are logged and kept by reference, and counters for
 * each stream let GetStatistics imitate encoders that keep up, lag, pause or stop. An accepted
 * write ends the wait before it and starts a new one; the looks at the statistics in between move
 * the encoded count as the chosen mode dictates. Samples, MostHeld and Stalls then report what was
 * collected.
 */
#include "tests/encoder/recording_sink_writer.h"

#include <algorithm>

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
  // The count runs across streams, and once the limit is reached later writes are refused too;
  // zero turns refusal off.
  const bool refused = refuseFromWrite > 0 && writes_ >= refuseFromWrite;
  log_.push_back("write " + std::to_string(streamIndex) + " at " + std::to_string(time) + " for " +
                 std::to_string(duration) + (refused ? " refused" : ""));
  // A refused sample is logged but neither kept nor counted, so the stream's current wait goes on.
  if (refused) return E_FAIL;
  sample->AddRef();
  kept_.emplace_back(streamIndex, sample);
  Counts& counts = counts_[streamIndex];
  // Judged before the resets below, which wipe out the wait's figures.
  if (WaitStalled(counts)) ++counts.stalls;
  counts.looksSinceWrite = 0;
  counts.paused = false;
  ++counts.received;
  if (encoder == Encoder::kKeepsUp) counts.encoded = counts.received;
  counts.mostHeld = std::max(counts.mostHeld, counts.received - counts.encoded);
  return S_OK;
}

HRESULT RecordingSinkWriter::GetStatistics(DWORD streamIndex, MF_SINK_WRITER_STATISTICS* statistics) {
  if (encoder == Encoder::kNoStatistics) return E_NOTIMPL;
  if (statistics == nullptr || statistics->cb != sizeof *statistics) return E_INVALIDARG;
  Counts& counts = counts_[streamIndex];
  ++counts.looks;
  if (encoder == Encoder::kPausesOnce && counts.looks == 30) counts.paused = true;
  const bool everyOther = encoder == Encoder::kEveryOtherLook || (encoder == Encoder::kPausesOnce && !counts.paused);
  // How many looks a wait takes moves with the machine's timing; the pause's must not
  // decide at which look after it the count moves again.
  if (!counts.paused) ++counts.unpausedLooks;
  if (everyOther && counts.unpausedLooks % 2 == 0 && counts.encoded < counts.received) ++counts.encoded;
  if (encoder == Encoder::kStopsAtTwo) counts.encoded = std::min<uint64_t>(counts.received, 2);
  // With 25 received this reports 5; up to 20 received it reports none.
  if (encoder == Encoder::kHoldsTwenty) counts.encoded = counts.received > 20 ? counts.received - 20 : 0;
  // The baseline includes this look's own progress, so only movement at later looks clears a
  // stall.
  if (counts.looksSinceWrite++ == 0) counts.encodedAtFirstLook = counts.encoded;
  statistics->qwNumSamplesReceived = counts.received;
  statistics->qwNumSamplesEncoded = counts.encoded;
  return S_OK;
}

uint64_t RecordingSinkWriter::MostHeld(DWORD stream) const {
  const auto found = counts_.find(stream);
  return found == counts_.end() ? 0 : found->second.mostHeld;
}

bool RecordingSinkWriter::WaitStalled(const Counts& counts) {
  // One look is no wait. A count of 4 at the first look and still 4 at the second is a stall; 5 is
  // not.
  return counts.looksSinceWrite > 1 && counts.encoded == counts.encodedAtFirstLook;
}

uint64_t RecordingSinkWriter::Stalls(DWORD stream) const {
  const auto found = counts_.find(stream);
  // The last wait has no write after it to record it, so it is added here.
  return found == counts_.end() ? 0 : found->second.stalls + (WaitStalled(found->second) ? 1 : 0);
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
        // Copied before Unlock, after which the pointer may no longer be used.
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
