#pragma once
// What the reliability sweeps share: the sweep size switch, a watchdog that turns a
// hang into a named failure, the stand-in's leftovers, and the process's own threads,
// descriptors and resident memory.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace reliability {

// True when WAVELARK_FULL_SWEEP=1: every call index, every cycle; otherwise the bounded
// sample that CI runs.
bool FullSweep();

// Aborts the process, naming `what`, when it is still armed after `limit`: a sweep that
// hangs fails at once and says where, instead of waiting for the test runner's timeout.
class Watchdog {
 public:
  explicit Watchdog(std::chrono::seconds limit);
  ~Watchdog();
  Watchdog(const Watchdog&) = delete;
  Watchdog& operator=(const Watchdog&) = delete;
  void Arm(const std::string& what);
  void Disarm();

 private:
  void Watch();
  std::chrono::seconds limit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::string what_;
  std::chrono::steady_clock::time_point deadline_{};
  bool armed_ = false;
  bool stop_ = false;
  std::thread thread_;
};

// What the stand-in Media Foundation still holds: all zero after a finished export.
struct MediaLeftovers {
  int startups;
  int objects;
  int writers;
  int writerThreads;
  bool operator==(const MediaLeftovers&) const = default;
};
MediaLeftovers MediaLeft();
std::string Describe(const MediaLeftovers& left);

// The process as the kernel sees it.
int ThreadCount();          // entries of /proc/self/task
int OpenDescriptorCount();  // entries of /proc/self/fd
int64_t ResidentKiB();      // VmRSS of /proc/self/status
// Bytes the C heap has handed out and not taken back, over all arenas, in KiB. Unlike
// resident memory it does not move with the arenas and stacks of threads that come
// and go, so it speaks of leaks even while other processes load the machine.
int64_t HeapInUseKiB();
// False under AddressSanitizer, whose quarantine holds freed memory: resident memory
// then says nothing about leaks, and the leak checker speaks instead.
bool ResidentMemoryTells();

std::string ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace reliability
