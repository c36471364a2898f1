#pragma once
// The plug-in's working buffers come from calloc. A test program linked with
// -Wl,--wrap=calloc and this file can make those allocations fail; code in shared
// libraries (FFmpeg, the C++ runtime) keeps the real calloc.
#include <cstddef>

namespace test_memory {

// From now on calloc calls of at least `bytes` bytes fail; 0 lets all succeed again.
void FailCallocFrom(size_t bytes);

}  // namespace test_memory
