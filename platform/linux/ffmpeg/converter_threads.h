#pragma once
// A test's choice of converter threads (platform/testing/media_control.h).
#include <cstddef>

namespace standin {

// For each video stream made from now on; 0 gives the writer's own choice.
void ChooseConverterThreads(size_t threads);

}  // namespace standin
