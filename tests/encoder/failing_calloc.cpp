/*
 * Wraps calloc so a test can make requests at or above a byte limit return null while smaller ones
 * reach the real allocator.
 */
#include "tests/encoder/failing_calloc.h"

#include <atomic>

namespace {
std::atomic<size_t> failFrom{0};
}

extern "C" void* __real_calloc(size_t count, size_t size);
extern "C" void* __wrap_calloc(size_t count, size_t size) {
  const size_t limit = failFrom.load(std::memory_order_relaxed);
  // Compares size with the limit divided by count, rounded up, which avoids multiplying: limit 100
  // and count 3 refuse sizes from 34. A zero count would divide by zero, so it goes straight
  // through.
  if (limit != 0 && count != 0 && size >= (limit + count - 1) / count) return nullptr;
  return __real_calloc(count, size);
}

namespace test_memory {

void FailCallocFrom(size_t bytes) { failFrom.store(bytes, std::memory_order_relaxed); }

}  // namespace test_memory
