#include "host/run/memory_limit.h"

#include <sys/resource.h>

#include <cstdint>
#include <fstream>

namespace {

// An allocation refused at the limit leaves the peak short of it by what was asked: a
// picture's buffers, or a thread's stack of 8 MiB. Within this share of the limit the
// peak is taken for it being reached.
constexpr double kNearShare = 0.85;

// The most address space the process ever held, in bytes; 0 when it cannot be read.
uint64_t PeakAddressSpace() {
  std::ifstream status("/proc/self/status");
  std::string name;
  uint64_t kib = 0;
  while (status >> name) {
    if (name == "VmPeak:" && status >> kib) return kib * 1024;
    status.ignore(4096, '\n');
  }
  return 0;
}

}  // namespace

std::optional<std::string> MemoryLimitReached() {
  struct rlimit limit {};
  if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return std::nullopt;
  if (static_cast<double>(PeakAddressSpace()) < kNearShare * static_cast<double>(limit.rlim_cur)) return std::nullopt;
  return "not enough memory: the process may use " + std::to_string(limit.rlim_cur >> 20) +
         " MiB (ulimit -v), and the export needed more";
}
