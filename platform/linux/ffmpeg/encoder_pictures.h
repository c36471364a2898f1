#pragma once
// A test's record of the pictures the H.264 encoders are handed
// (platform/testing/media_control.h): what the writer's own conversion made, before
// libx264's bytes, which may move with the vector paths the processor offers it.
#include <cstdint>
#include <vector>

struct AVFrame;

namespace standin {

struct PictureDigest {
  int64_t time;                  // the picture's pts: 100-ns units
  uint64_t digest;               // 64-bit FNV-1a over its Y, U and V samples, row by row, padding left out
  std::vector<uint8_t> samples;  // those samples in that order
};

// Starts (true) or stops keeping the pictures; either way what was kept goes.
void KeepEncoderPictures(bool keep);
// What was kept, in the order the encoders were handed it; the record is then empty.
std::vector<PictureDigest> TakeKeptEncoderPictures();
// Each video stream's encoder thread calls this with a YUV 4:2:0 picture just before its
// encoder takes it; nothing is done unless pictures are being kept.
void NoteEncoderPicture(const AVFrame& picture);

}  // namespace standin
