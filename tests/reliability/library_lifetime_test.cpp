// Wavelark.so loaded, used for a tiny export and its summary, and unloaded, again and
// again in one process, as an editor does when the user rescans its plug-ins: threads,
// descriptors and heap memory in use come back to where they were after warm-up.
//
// The test reads each file back with FFmpeg's libraries, which therefore stay loaded
// between cycles, as the platform's media libraries stay loaded in the editor. Loaded
// and unloaded with the plug-in each time, their own dependencies leave about 12 KiB
// behind per cycle, none of it allocated by the plug-in.
#include <gtest/gtest.h>

#include <cstdio>

#include "tests/reliability/library_cycle.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// The heap in use a run may gain after warm-up: it settles at about 50 KiB whether 100
// or 1,000 cycles follow, so a leak of 1 KiB a cycle shows in the bounded run already.
// Resident memory is only reported: it moves with the loader's mappings and the
// arenas of the writer threads.
constexpr int64_t kHeapSlackKiB = 128;

TEST(LibraryLifetime, LoadExportUnloadCyclesLeaveNothingBehind) {
  ScratchFolder scratch;
  const fs::path library = scratch.Path() / "Wavelark.so";
  fs::copy_file(WAVELARK_LIBRARY_PATH, library);
  const fs::path output = scratch.Path() / "out.mp4";
  const int cycles = reliability::FullSweep() ? 1000 : 100;
  constexpr int kWarmUp = 5;

  auto run = [&](int count) {
    for (int i = 0; i < count; ++i) {
      ASSERT_TRUE(reliability::LoadExportUnload(library, output).Whole()) << "cycle " << i;
    }
  };
  run(kWarmUp);
  const int threads = reliability::ThreadCount();
  const int descriptors = reliability::OpenDescriptorCount();
  const int64_t resident = reliability::ResidentKiB();
  const int64_t heap = reliability::HeapInUseKiB();
  run(cycles);
  EXPECT_EQ(reliability::ThreadCount(), threads);
  EXPECT_EQ(reliability::OpenDescriptorCount(), descriptors);
  const int64_t grown = reliability::ResidentKiB() - resident;
  const int64_t heapGrown = reliability::HeapInUseKiB() - heap;
  if (reliability::ResidentMemoryTells()) {
    EXPECT_LE(heapGrown, kHeapSlackKiB);
  }
  std::printf(
      "library cycles: %d after %d warm-up; threads %d, descriptors %d, heap in use %+lld KiB, resident %+lld KiB\n",
      cycles, kWarmUp, threads, descriptors, static_cast<long long>(heapGrown), static_cast<long long>(grown));
  RecordProperty("library_cycles", cycles);
  RecordProperty("heap_growth_kib", int(heapGrown));
}

}  // namespace
