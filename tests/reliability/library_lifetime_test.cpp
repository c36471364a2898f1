// Wavelark.so loaded, used for a tiny export and its summary, and unloaded, again and
// again in one process, as an editor does when the user rescans its plug-ins: threads,
// descriptors and heap memory in use come back to where they were after warm-up.
//
// The test reads each file back with FFmpeg's libraries, which therefore stay loaded
// between cycles, as the platform's media libraries stay loaded in the editor. Loaded
// and unloaded with the plug-in each time, their own dependencies leave about 12 KiB
// behind per cycle, none of it allocated by the plug-in.
#include <dlfcn.h>

#include <gtest/gtest.h>

#include <cstdio>

#include "base/host_interface.h"
#include "tests/encoder/fake_host.h"
#include "tests/encoder/mp4_probe.h"
#include "tests/reliability/reliability_support.h"

namespace {

namespace fs = std::filesystem;

// The heap in use a run may gain after warm-up: it settles at about 50 KiB whether 100
// or 1,000 cycles follow, so a leak of 1 KiB a cycle shows in the bounded run already.
// Resident memory is only reported: it moves with the loader's mappings and the
// arenas of the writer threads.
constexpr int64_t kHeapSlackKiB = 128;

struct Cycle {
  bool loaded = false;
  bool exported = false;
  bool described = false;
  bool unloaded = false;
};

Cycle LoadExportUnload(const fs::path& library, const fs::path& output) {
  Cycle cycle;
  void* handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return cycle;
  const auto get = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable"));
  const OutputPluginTable* table = get ? get() : nullptr;
  cycle.loaded = table != nullptr;
  if (table) {
    pump_test::EventLog log;
    pump_test::FakeHost host(log, 32, 24, 30, 1, 3, 48000, 2);
    const std::u16string path = output.u16string();
    host.job.savePath = path.c_str();
    cycle.exported = table->runExport(&host.job) && mp4_probe::Probe(output.string()).video.times.size() == 3;
    const WCHAR* summary = table->describeSettings();
    cycle.described = summary != nullptr && summary[0] != 0;
  }
  cycle.unloaded = dlclose(handle) == 0;
  return cycle;
}

TEST(LibraryLifetime, LoadExportUnloadCyclesLeaveNothingBehind) {
  reliability::ScratchFolder scratch;
  const fs::path library = scratch.Path() / "Wavelark.so";
  fs::copy_file(WAVELARK_LIBRARY_PATH, library);
  const fs::path output = scratch.Path() / "out.mp4";
  const int cycles = reliability::FullSweep() ? 1000 : 100;
  constexpr int kWarmUp = 5;

  auto run = [&](int count) {
    for (int i = 0; i < count; ++i) {
      const Cycle c = LoadExportUnload(library, output);
      ASSERT_TRUE(c.loaded && c.exported && c.described && c.unloaded) << "cycle " << i;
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
  std::printf("library cycles: %d after %d warm-up; threads %d, descriptors %d, heap in use %+lld KiB, resident %+lld KiB\n",
              cycles, kWarmUp, threads, descriptors, static_cast<long long>(heapGrown), static_cast<long long>(grown));
  RecordProperty("library_cycles", cycles);
  RecordProperty("heap_growth_kib", int(heapGrown));
}

}  // namespace
