/*
 * Holds one process-wide path behind a mutex; readers get a copy, so a later set cannot change a
 * string already handed out.
 */
#include "platform/linux/kernel32/module_path_override.h"

#include <mutex>

namespace standin {
namespace {

std::mutex overrideMutex;
std::optional<std::string> overridePath;

}  // namespace

std::optional<std::string> ModulePathOverride() {
  std::lock_guard lock(overrideMutex);
  return overridePath;
}

void SetModulePathOverride(std::optional<std::string> linuxPath) {
  std::lock_guard lock(overrideMutex);
  overridePath = std::move(linuxPath);
}

}  // namespace standin
