/*
 * Gives a test a loaded module whose file lies in its own scratch folder: the probe library is
 * copied there, loaded, and published through PluginState.moduleInstance until the object goes.
 */
#include <stdexcept>

#include "settings/plugin_state.h"
#include "tests/settings/settings_folder.h"
#include "win32.h"

namespace {

std::filesystem::path ProgramFolder() {
  wchar_t program[MAX_PATH] = {};
  GetModuleFileNameW(nullptr, program, MAX_PATH);
  return std::filesystem::path(program).parent_path();
}

}  // namespace

SettingsFolder::SettingsFolder() {
  const std::filesystem::path probe = Path() / "settings_probe.dll";
  // The probe library has to lie beside the test program; copy_file throws when it is not there.
  std::filesystem::copy_file(ProgramFolder() / "settings_probe.dll", probe);
  HMODULE module = LoadLibraryW(probe.c_str());
  // After a throw here the destructor does not run, but scratch_ is already built, so its own
  // destructor still removes the folder.
  if (!module) throw std::runtime_error("the probe library does not load");
  module_ = module;
  PluginState.moduleInstance = module;
}

SettingsFolder::~SettingsFolder() {
  PluginState.moduleInstance = nullptr;
  // Before the folder goes: a loaded library's file cannot be removed.
  FreeLibrary(static_cast<HMODULE>(module_));
}
