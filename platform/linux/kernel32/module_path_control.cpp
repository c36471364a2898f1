/*
 * Keeps one process-wide module path for tests: setting stores a copy, clearing empties it, and
 * the getter returns a copy, all under one mutex so that threads may mix these calls.
 */
#include <mutex>

#include "platform/linux/kernel32/module_path_override.h"
#include "platform/testing/module_path_control.h"

namespace standin {
namespace {

std::mutex overrideMutex;
std::optional<std::string> overridePath;

}  // namespace

std::optional<std::string> ModulePathOverride() {
  std::lock_guard lock(overrideMutex);
  return overridePath;
}

namespace testing {

void SetModulePath(const std::string& linuxPath) {
  std::lock_guard lock(overrideMutex);
  overridePath = linuxPath;
}

void ClearModulePath() {
  std::lock_guard lock(overrideMutex);
  overridePath.reset();
}

}  // namespace testing
}  // namespace standin
