#pragma once
// What the stand-in wrote as its trace (TraceLine), for tests.
#include <string>
#include <vector>

namespace standin::testing {

// The trace lines since the last call, oldest first, without their line ends; at most
// the newest 64.
std::vector<std::string> TakeTraceLines();

}  // namespace standin::testing
