#include "encoder/encoder_backlog.h"

bool EncoderBacklog::Held(uint64_t* held, uint64_t* encoded) const {
  MF_SINK_WRITER_STATISTICS statistics{};
  statistics.cb = sizeof statistics;
  if (FAILED(writer_->GetStatistics(stream_, &statistics))) return false;
  *encoded = statistics.qwNumSamplesEncoded;
  *held = statistics.qwNumSamplesReceived > *encoded ? statistics.qwNumSamplesReceived - *encoded : 0;
  return true;
}

void EncoderBacklog::WaitWhileBehind() {
  uint64_t held = 0, encoded = 0;
  if (!Held(&held, &encoded) || held <= allowed_) return;
  auto lastProgress = std::chrono::steady_clock::now();
  uint64_t lastEncoded = encoded;
  for (;;) {
    Sleep(1);
    if (!Held(&held, &encoded) || held <= allowed_) return;
    const auto now = std::chrono::steady_clock::now();
    if (encoded != lastEncoded) {
      lastEncoded = encoded;
      lastProgress = now;
    } else if (now - lastProgress >= kStalledEncoder) {
      // Nothing encoded yet: the encoder holds more frames than allowed before it gives
      // its first, so allow twice as many. Later, a slow spell or a count that stopped:
      // this frame goes on and the allowance stays.
      if (encoded == 0) allowed_ *= 2;
      return;
    }
  }
}
