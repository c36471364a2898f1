#pragma once
// The mix of two neighbouring source frames that a re-timed output frame shows.
#include <cstdint>

// destination[k] = trunc(float(later[k]) * fraction + float(earlier[k]) * (1 - fraction)),
// each product and the sum rounded to single precision; fraction lies in 0..1. Picks
// the widest vector path the processor offers (encoder/blend_paths.h); every path gives
// the same bytes.
void BlendFrames(const uint8_t* earlier, const uint8_t* later, float fraction, uint8_t* destination, int64_t count);
