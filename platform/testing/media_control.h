#pragma once
// Test controls for the stand-in Media Foundation (Linux only): what is still alive,
// so a test can check that an export left nothing behind, and what the writer's video
// encoders were handed.
#include <cstdint>
#include <vector>

namespace standin::testing {

// Successful MFStartup calls not yet matched by an MFShutdown.
int LiveStartups();
// Attribute stores, media types, buffers, samples and sink writers not yet released.
int LiveMediaObjects();
// Sink writers not yet released.
int LiveSinkWriters();
// Threads of sink writers that have not yet ended.
int LiveWriterThreads();
// Converter threads of each video stream made from now on; 0 gives the writer's own choice.
void SetConverterThreads(int threads);
// Media buffer blocks allocated afresh, not reused, since the process started.
long FreshBufferBlocks();

// A picture as an H.264 encoder was handed it: the writer's conversion done, the
// encoder's own work not begun.
struct EncoderPicture {
  int64_t time;                  // 100-ns units, as the sample was given
  uint64_t digest;               // of its Y, U and V samples; equal pictures, equal digests
  std::vector<uint8_t> samples;  // its Y, then U, then V samples, row by row
};
// Keeps (true) or no longer keeps each picture the H.264 encoders of every writer are
// handed; either way what was kept goes.
void KeepEncoderPictures(bool keep);
// The pictures kept, in the order the encoders were handed them; the record is then empty.
std::vector<EncoderPicture> TakeEncoderPictures();

}  // namespace standin::testing
