/*
 * Sets or clears the module path override; std::nullopt stands for no override.
 */
#include "platform/testing/module_path_control.h"

#include "platform/linux/kernel32/module_path_override.h"

namespace standin::testing {

void SetModulePath(const std::string& linuxPath) { SetModulePathOverride(linuxPath); }
void ClearModulePath() { SetModulePathOverride(std::nullopt); }

}  // namespace standin::testing
