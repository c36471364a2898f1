#include "platform/linux/mf/buffer_blocks.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <vector>

#include <sanitizer/asan_interface.h>

#include "platform/linux/mf/mf_live_counts.h"
#include "platform/testing/media_control.h"

namespace standin {
namespace {

// Cache lines, and what the widest vector loads want.
constexpr size_t kBlockAlignment = 64;
// Blocks kept at most: a video stream has a handful of frames in flight and an audio
// stream one or two slices; past this the oldest goes.
constexpr size_t kMaxKeptBlocks = 16;

size_t BlockSize(DWORD bytes) {
  return (size_t{bytes} + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment;
}

struct KeptBlock {
  BYTE* block;
  DWORD bytes;
};

struct Kept {
  Kept() { blocks.reserve(kMaxKeptBlocks); }  // so keeping a block never allocates
  std::mutex mutex;
  std::vector<KeptBlock> blocks;  // oldest first
};

Kept& KeptBlocks() {
  static Kept* kept = new Kept;  // never destroyed: buffers may be released while the process exits
  return *kept;
}

std::atomic<long> freshBlocks{0};

}  // namespace

BYTE* TakeBufferBlock(DWORD bytes) {
  {
    Kept& kept = KeptBlocks();
    std::lock_guard lock(kept.mutex);
    for (auto it = kept.blocks.end(); it != kept.blocks.begin();) {
      --it;
      if (it->bytes != bytes) continue;
      BYTE* block = it->block;
      kept.blocks.erase(it);
      ASAN_UNPOISON_MEMORY_REGION(block, BlockSize(bytes));
      return block;
    }
  }
  auto* block = static_cast<BYTE*>(std::aligned_alloc(kBlockAlignment, BlockSize(bytes)));
  if (block) ++freshBlocks;
  return block;
}

void GiveBufferBlock(BYTE* block, DWORD bytes) {
  KeptBlock dropped{block, bytes};
  {
    Kept& kept = KeptBlocks();
    std::lock_guard lock(kept.mutex);
    if (LiveCounts().startups.load() > 0) {
      // A kept block belongs to no buffer: under the sanitizer a stray write into a
      // released buffer is still caught.
      ASAN_POISON_MEMORY_REGION(block, BlockSize(bytes));
      if (kept.blocks.size() < kMaxKeptBlocks) {
        kept.blocks.push_back({block, bytes});
        return;
      }
      dropped = kept.blocks.front();
      kept.blocks.erase(kept.blocks.begin());
      kept.blocks.push_back({block, bytes});
    }
  }
  ASAN_UNPOISON_MEMORY_REGION(dropped.block, BlockSize(dropped.bytes));
  std::free(dropped.block);
}

void FreeBufferBlocks() {
  Kept& kept = KeptBlocks();
  std::lock_guard lock(kept.mutex);
  for (const KeptBlock& block : kept.blocks) {
    ASAN_UNPOISON_MEMORY_REGION(block.block, BlockSize(block.bytes));
    std::free(block.block);
  }
  kept.blocks.clear();  // keeps its room
}

namespace testing {

long FreshBufferBlocks() { return freshBlocks.load(); }

}  // namespace testing
}  // namespace standin
