#include "encoder/frame_pump_math.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "encoder/int128_math.h"

namespace {

constexpr int64_t kUnitsPerSecond = 10'000'000;

bool AreWhole(FrameRate a, FrameRate b) { return a.denominator == 1 && b.denominator == 1; }

// Sample frame at which the audio of output frame n begins, truncated toward zero and
// held to the int32 range the host's getAudio can address.
int32_t SliceStart(int64_t n, int32_t audioRate, FrameRate targetRate) {
  if (targetRate.denominator == 1) {
    // The quotient first, then the product: whole-number rates give exactly these figures.
    const double start = double(audioRate) * (double(n) / double(targetRate.numerator));
    return SaturateToInt32(static_cast<int64_t>(start));
  }
  return SaturateToInt32(SaturateToInt64(WideInt{audioRate} * n * targetRate.denominator / targetRate.numerator));
}

}  // namespace

FrameMapping MapOutputFrame(int32_t i, FrameRate sourceRate, FrameRate targetRate, int32_t frameCount) {
  double whole = 0.0;
  float fraction = 0.0f;
  if (AreWhole(sourceRate, targetRate)) {
    const double position = double(i) * double(sourceRate.numerator) / double(targetRate.numerator);
    whole = std::trunc(position);
    fraction = static_cast<float>(position - whole);
  } else {
    const WideInt scaled = WideInt{i} * sourceRate.numerator * targetRate.denominator;
    const int64_t divisor = int64_t{sourceRate.denominator} * targetRate.numerator;
    // Beyond 2^53 the quotient is far past any int32 frame count, so rounding it is harmless.
    whole = static_cast<double>(scaled / divisor);
    fraction = static_cast<float>(static_cast<double>(scaled % divisor) / static_cast<double>(divisor));
  }
  const int32_t last = std::max(frameCount, 1) - 1;
  const int32_t sourceIndex = static_cast<int32_t>(std::clamp(whole, 0.0, double(last)));
  return {sourceIndex, std::min(sourceIndex + 1, last), fraction};
}

void FlipRows(const uint8_t* hostFrame, uint8_t* destination, int32_t width, int32_t height) {
  if (width <= 0 || height <= 0) return;
  const size_t rowBytes = size_t(width) * 3;
  for (int32_t r = 0; r < height; ++r) {
    std::memcpy(destination + size_t(r) * rowBytes, hostFrame + size_t(height - 1 - r) * rowBytes, rowBytes);
  }
}

AudioSpan AudioSlice(int32_t i, int32_t audioRate, FrameRate targetRate) {
  const int32_t first = SliceStart(i, audioRate, targetRate);
  const int32_t end = SliceStart(int64_t{i} + 1, audioRate, targetRate);
  return {first, SaturateToInt32(int64_t{end} - first)};
}

int64_t AudioSampleDuration(int32_t samplesRead, int32_t audioRate) {
  if (audioRate <= 0) return 0;
  return int64_t{samplesRead} * kUnitsPerSecond / audioRate;
}
