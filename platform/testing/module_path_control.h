#pragma once
// Test control (Linux only): points GetModuleFileNameW at a path of the test's choosing,
// so whatever is kept beside the library (the settings file) lands in a test's own folder.
#include <string>

namespace standin::testing {

// From now on GetModuleFileNameW reports `linuxPath` (UTF-8, '/' separators), in the
// Windows form, for every module including the program.
void SetModulePath(const std::string& linuxPath);
// The real paths again.
void ClearModulePath();

}  // namespace standin::testing
