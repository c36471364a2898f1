#pragma once
// Exact frame-rate arithmetic multiplies three int32 factors (a frame or sample
// index, a numerator, a denominator): up to 93 bits, so it is carried in 128.
#include <cstdint>
#include <limits>

__extension__ typedef __int128 WideInt;

inline int64_t SaturateToInt64(WideInt value) {
  if (value > std::numeric_limits<int64_t>::max()) return std::numeric_limits<int64_t>::max();
  if (value < std::numeric_limits<int64_t>::min()) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

inline int32_t SaturateToInt32(int64_t value) {
  if (value > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (value < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}
