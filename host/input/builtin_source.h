#pragma once
// The built-in timeline: scrolling colour bands with the frame number burnt in, and
// once a second a short white flash in step with a 1 kHz beep over a quiet 440 Hz tone.
#include <cstdint>

// The flash of second k starts on the first frame shown at or after k seconds and
// lasts this many frames (a tenth of a second, at least one frame).
int32_t BuiltinFlashFrames(int32_t rate, int32_t scale);
bool BuiltinFrameFlashes(int64_t frame, int32_t rate, int32_t scale);

// Where the frame number stands, in picture coordinates (top row 0): the top-left
// corner of the first digit, the side of one font pixel, and the number of digits
// (leading zeros keep the width fixed). pixel is 0 when the frame is too small for it.
struct NumberPlacement {
  int32_t left;
  int32_t top;
  int32_t pixel;
  int32_t digits;
};
NumberPlacement BuiltinNumberPlacement(int32_t width, int32_t height, int32_t frameCount);
