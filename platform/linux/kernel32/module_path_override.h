#pragma once
// The module path a test has put in place of the real one (see platform/testing/module_path_control.h).
#include <optional>
#include <string>

namespace standin {

// The Linux path (UTF-8, '/' separators) GetModuleFileNameW reports for every module, if set.
std::optional<std::string> ModulePathOverride();
// nullopt: the real paths.
void SetModulePathOverride(std::optional<std::string> linuxPath);

}  // namespace standin
