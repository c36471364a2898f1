#include "tests/reliability/reliability_support.h"
#include <malloc.h>

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>

#include "platform/testing/media_control.h"

namespace reliability {

namespace fs = std::filesystem;
namespace control = standin::testing;

bool FullSweep() {
  const char* full = std::getenv("WAVELARK_FULL_SWEEP");
  return full != nullptr && std::string(full) == "1";
}

// The thread may start here only because thread_ is declared last: the mutex, flags and deadline
// exist before Watch reads them.
Watchdog::Watchdog(std::chrono::seconds limit) : limit_(limit), thread_([this] { Watch(); }) {}

Watchdog::~Watchdog() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void Watchdog::Arm(const std::string& what) {
  std::lock_guard lock(mutex_);
  what_ = what;
  deadline_ = std::chrono::steady_clock::now() + limit_;
  armed_ = true;
  wake_.notify_all();
}

void Watchdog::Disarm() {
  std::lock_guard lock(mutex_);
  // No wake-up is needed: the thread wakes at the old deadline, finds itself disarmed and waits
  // for the next Arm.
  armed_ = false;
}

void Watchdog::Watch() {
  std::unique_lock lock(mutex_);
  while (!stop_) {
    if (!armed_) {
      wake_.wait(lock);
      continue;
    }
    // The clock is read again because Arm may move the deadline while a timed-out wait retakes the
    // mutex: with a 10 s limit, armed at 0 and again at 10, the deadline is now 20 and the loop
    // waits on.
    if (wake_.wait_until(lock, deadline_) == std::cv_status::timeout && armed_ && !stop_ &&
        std::chrono::steady_clock::now() >= deadline_) {
      std::fprintf(stderr, "hang: %s still running after %lld s\n", what_.c_str(),
                   static_cast<long long>(limit_.count()));
      std::fflush(stderr);
      std::abort();
    }
  }
}

MediaLeftovers MediaLeft() {
  return {control::LiveStartups(), control::LiveMediaObjects(), control::LiveSinkWriters(),
          control::LiveWriterThreads()};
}

std::string Describe(const MediaLeftovers& left) {
  std::ostringstream text;
  text << "startups " << left.startups << ", objects " << left.objects << ", writers " << left.writers
       << ", writer threads " << left.writerThreads;
  return text.str();
}

namespace {
int EntriesOf(const char* folder) {
  int count = 0;
  for (const auto& entry : fs::directory_iterator(folder)) {
    (void)entry;
    ++count;
  }
  return count;
}
}  // namespace

int ThreadCount() { return EntriesOf("/proc/self/task"); }

// The iterator's own descriptor is counted in every reading alike.
int OpenDescriptorCount() { return EntriesOf("/proc/self/fd"); }

int64_t ResidentKiB() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::stoll(line.substr(6));
  return -1;
}

int64_t HeapInUseKiB() {
  const struct mallinfo2 heap = mallinfo2();
  // Blocks that malloc maps on their own are counted in hblkhd, not in uordblks.
  return static_cast<int64_t>((heap.uordblks + heap.hblkhd) / 1024);
}

bool ResidentMemoryTells() {
#if defined(__SANITIZE_ADDRESS__)
  return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return false;
#else
  return true;
#endif
#else
  return true;
#endif
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  // The marker keeps a missing file distinct from an empty one.
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path.string());
}

}  // namespace reliability
