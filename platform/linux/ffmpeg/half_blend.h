#pragma once
// A re-timed picture halfway between two others, as the caller blends it in RGB, made
// again from the two converted pictures: the exact mean of their Y, U and V samples.
// Converting the RGB blend instead leaves about half its samples a level off that mean,
// noise that the encoder's prediction from the two neighbours cannot foresee.
#include <cstddef>
#include <cstdint>

struct AVFrame;

namespace standin {

// Whether every byte of `middle` is (earlier + later) / 2 rounded down, the caller's
// blend of its two neighbours at one half; `bytes` long each.
bool IsHalfBlend(const uint8_t* earlier, const uint8_t* middle, const uint8_t* later, size_t bytes);

// Each Y, U and V sample of `middle` becomes (earlier + later + 1) / 2; all three YUV
// 4:2:0 pictures of one size.
void AverageYuvInto(const AVFrame& earlier, const AVFrame& later, AVFrame* middle);

}  // namespace standin
