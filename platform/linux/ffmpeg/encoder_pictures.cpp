/*
 * Records the samples and a running hash of each picture while keeping is switched on. The switch
 * and the record are shared between threads: the record is touched only under the mutex, while the
 * atomic switch can also be read without it.
 */
#include "platform/linux/ffmpeg/encoder_pictures.h"

#include <atomic>
#include <mutex>
#include <utility>

extern "C" {
#include <libavutil/frame.h>
}

namespace standin {
namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;

std::atomic<bool> keeping{false};
std::mutex keptMutex;
std::vector<PictureDigest> kept;  // under keptMutex

uint64_t DigestPlane(uint64_t digest, const uint8_t* plane, int linesize, int width, int height,
                     std::vector<uint8_t>* samples) {
  for (int y = 0; y < height; ++y) {
    // Rows lie linesize bytes apart, which may exceed width; only the first width bytes count.
    const uint8_t* row = plane + ptrdiff_t(y) * linesize;
    samples->insert(samples->end(), row, row + width);
    for (int x = 0; x < width; ++x) digest = (digest ^ row[x]) * kFnvPrime;
  }
  return digest;
}

}  // namespace

void KeepEncoderPictures(bool keep) {
  std::lock_guard lock(keptMutex);
  keeping = keep;
  kept.clear();
}

std::vector<PictureDigest> TakeKeptEncoderPictures() {
  std::lock_guard lock(keptMutex);
  return std::exchange(kept, {});
}

void NoteEncoderPicture(const AVFrame& picture) {
  if (!keeping) return;
  // 4:2:0: a chroma sample for each 2x2 block, the last one of an odd size cut in half.
  const int chromaWidth = (picture.width + 1) / 2, chromaHeight = (picture.height + 1) / 2;
  std::vector<uint8_t> samples;
  // One digest runs through all three planes, so their order matters. A 5x3 picture has 3x2 chroma
  // planes and gives 15 + 6 + 6 = 27 samples.
  uint64_t digest =
      DigestPlane(kFnvOffset, picture.data[0], picture.linesize[0], picture.width, picture.height, &samples);
  digest = DigestPlane(digest, picture.data[1], picture.linesize[1], chromaWidth, chromaHeight, &samples);
  digest = DigestPlane(digest, picture.data[2], picture.linesize[2], chromaWidth, chromaHeight, &samples);
  std::lock_guard lock(keptMutex);
  // Asked again under the lock, since keeping may have stopped while the picture was hashed.
  if (keeping) kept.push_back({picture.pts, digest, std::move(samples)});
}

}  // namespace standin
