#pragma once
// Whether the process ran out of the memory it may use. Neither the ABI nor the writer's
// result carries the reason for a failed export, so it is read from the kernel: the
// limit of address space set on the process (ulimit -v) and the most it ever held.
#include <optional>
#include <string>

// "not enough memory: ..." when the process came close to its limit.
std::optional<std::string> MemoryLimitReached();
