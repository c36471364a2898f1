#include "platform/testing/media_control.h"

#include <algorithm>

#include "platform/linux/ffmpeg/converter_threads.h"
#include "platform/linux/ffmpeg/encoder_pictures.h"
#include "platform/linux/ffmpeg/writer_thread.h"
#include "platform/linux/media_foundation/buffer_blocks.h"
#include "platform/linux/media_foundation/mf_live_counts.h"

namespace standin::testing {

int LiveStartups() { return LiveCounts().startups.load(); }
int LiveMediaObjects() { return LiveCounts().objects.load(); }
int LiveSinkWriters() { return LiveCounts().writers.load(); }
int LiveWriterThreads() { return LiveWriterThreadCount().load(); }
// A negative count becomes 0, the writer's own choice; cast unclamped, -1 would turn into the
// largest size_t.
void SetConverterThreads(int threads) { ChooseConverterThreads(size_t(std::max(threads, 0))); }
long FreshBufferBlocks() { return FreshBufferBlockCount(); }
// The qualifier is needed: the bare name would find this function and recurse without end.
void KeepEncoderPictures(bool keep) { standin::KeepEncoderPictures(keep); }

std::vector<EncoderPicture> TakeEncoderPictures() {
  std::vector<EncoderPicture> pictures;
  // Bound by non-const reference so that the samples can be moved out, not copied.
  for (PictureDigest& kept : TakeKeptEncoderPictures())
    pictures.push_back({kept.time, kept.digest, std::move(kept.samples)});
  return pictures;
}

}  // namespace standin::testing
