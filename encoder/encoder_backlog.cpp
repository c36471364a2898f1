#include "encoder/encoder_backlog.h"

#include <algorithm>
#include <limits>

#include "settings/number_text.h"

bool EncoderBacklog::Held(uint64_t* held, uint64_t* encoded) const {
  MF_SINK_WRITER_STATISTICS statistics{};
  statistics.cb = sizeof statistics;
  if (FAILED(writer_->GetStatistics(stream_, &statistics))) return false;
  *encoded = statistics.qwNumSamplesEncoded;
  *held = statistics.qwNumSamplesReceived > *encoded ? statistics.qwNumSamplesReceived - *encoded : 0;
  return true;
}

void EncoderBacklog::Stopped(uint64_t encoded) {
  stoppedAt_ = encoded;
  const auto shown = int32_t(std::min<uint64_t>(encoded, std::numeric_limits<int32_t>::max()));
  const WideText line = WL_TEXT("Wavelark: the writer's count of encoded video samples stood at ") +
                        DecimalText(shown) + WL_TEXT(" for ") + DecimalText(int32_t(kStalledEncoder.count())) +
                        WL_TEXT(" ms; the export no longer waits for the encoder until the count moves");
  OutputDebugStringW(line.c_str());
}

void EncoderBacklog::WaitWhileBehind() {
  uint64_t held = 0, encoded = 0;
  if (!Held(&held, &encoded)) return;
  if (stoppedAt_ != 0) {
    if (encoded == stoppedAt_) return;
    stoppedAt_ = 0;
  }
  if (held <= allowed_) return;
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
      // this frame goes on, and the next ones until the count moves again.
      if (encoded == 0)
        allowed_ *= 2;
      else
        Stopped(encoded);
      return;
    }
  }
}
