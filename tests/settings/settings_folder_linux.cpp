#include <stdlib.h>

#include <stdexcept>

#include "platform/testing/module_path_control.h"
#include "tests/settings/settings_folder.h"

SettingsFolder::SettingsFolder() {
  std::string pattern = (std::filesystem::temp_directory_path() / "wavelark-settings-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("no temporary folder");
  path_ = pattern;
  standin::testing::SetModulePath((path_ / "Wavelark.so").string());
}

SettingsFolder::~SettingsFolder() {
  standin::testing::ClearModulePath();
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
