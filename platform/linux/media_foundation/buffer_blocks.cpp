#include "platform/linux/media_foundation/buffer_blocks.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdlib>
#include <mutex>
#include <type_traits>

#include <sanitizer/asan_interface.h>

#include "platform/linux/media_foundation/mf_live_counts.h"

namespace standin {
namespace {

// Cache lines, and what the widest vector loads want.
constexpr size_t kBlockAlignment = 64;
// Blocks kept at most: a video stream has a handful of frames in flight and an audio
// stream one or two slices; past this the oldest goes.
constexpr size_t kMaxKeptBlocks = 16;

size_t BlockSize(DWORD bytes) { return (size_t{bytes} + kBlockAlignment - 1) / kBlockAlignment * kBlockAlignment; }

struct KeptBlock {
  BYTE* block;
  DWORD bytes;
};

// In static storage that needs neither allocating nor destroying: nothing of it is left
// when the library is unloaded, and a buffer released while the process exits still
// finds it whole.
struct Kept {
  std::mutex mutex;
  std::array<KeptBlock, kMaxKeptBlocks> blocks{};  // oldest first
  size_t count = 0;

  void Remove(size_t at) {
    std::copy(blocks.begin() + static_cast<std::ptrdiff_t>(at) + 1, blocks.begin() + static_cast<std::ptrdiff_t>(count),
              blocks.begin() + static_cast<std::ptrdiff_t>(at));
    --count;
  }
};
static_assert(std::is_trivially_destructible_v<Kept>);

constinit Kept kept;

std::atomic<long> freshBlocks{0};

}  // namespace

BYTE* TakeBufferBlock(DWORD bytes) {
  {
    std::lock_guard lock(kept.mutex);
    for (size_t at = kept.count; at-- > 0;) {
      if (kept.blocks[at].bytes != bytes) continue;
      BYTE* block = kept.blocks[at].block;
      kept.Remove(at);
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
    std::lock_guard lock(kept.mutex);
    if (LiveCounts().startups.load() > 0) {
      // A kept block belongs to no buffer: under the sanitizer a stray write into a
      // released buffer is still caught.
      ASAN_POISON_MEMORY_REGION(block, BlockSize(bytes));
      const bool full = kept.count == kMaxKeptBlocks;
      if (full) {
        dropped = kept.blocks[0];
        kept.Remove(0);
      }
      kept.blocks[kept.count++] = {block, bytes};
      if (!full) return;
    }
  }
  ASAN_UNPOISON_MEMORY_REGION(dropped.block, BlockSize(dropped.bytes));
  std::free(dropped.block);
}

void FreeBufferBlocks() {
  std::lock_guard lock(kept.mutex);
  for (size_t at = 0; at < kept.count; ++at) {
    ASAN_UNPOISON_MEMORY_REGION(kept.blocks[at].block, BlockSize(kept.blocks[at].bytes));
    std::free(kept.blocks[at].block);
  }
  kept.count = 0;
}

long FreshBufferBlockCount() { return freshBlocks.load(); }

}  // namespace standin
