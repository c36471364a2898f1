#include <atomic>
#include <stdexcept>

#include "settings/plugin_state.h"
#include "tests/settings/settings_folder.h"
#include "win32.h"

namespace {

std::atomic<unsigned> folderCounter{0};

std::filesystem::path ProgramFolder() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  return std::filesystem::path(program).parent_path();
}

}  // namespace

SettingsFolder::SettingsFolder() {
  path_ = std::filesystem::temp_directory_path() /
          ("wavelark-settings-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(folderCounter++));
  std::filesystem::remove_all(path_);
  std::filesystem::create_directories(path_);
  const std::filesystem::path probe = path_ / "settings_probe.dll";
  std::filesystem::copy_file(ProgramFolder() / "settings_probe.dll", probe);
  HMODULE module = LoadLibraryW(probe.c_str());
  if (!module) throw std::runtime_error("the probe library does not load");
  module_ = module;
  PluginState.moduleInstance = module;
}

SettingsFolder::~SettingsFolder() {
  PluginState.moduleInstance = nullptr;
  FreeLibrary(static_cast<HMODULE>(module_));
  std::error_code ignored;
  std::filesystem::remove_all(path_, ignored);
}
