#pragma once
// A fresh folder per test that SettingsFilePath points into, removed afterwards, so
// no test reads or writes a real user's settings. On Linux the stand-in's module path
// control points the plug-in there; on Windows a probe library copied into the folder
// becomes PluginState.moduleInstance, and the real GetModuleFileNameW reports it.
#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"

class SettingsFolder {
 public:
  SettingsFolder();
  ~SettingsFolder();
  SettingsFolder(const SettingsFolder&) = delete;
  SettingsFolder& operator=(const SettingsFolder&) = delete;

  const std::filesystem::path& Path() const { return scratch_.Path(); }
  std::filesystem::path IniPath() const { return Path() / "Wavelark.ini"; }

  // The settings file's bytes, or "<missing>".
  std::string ReadIni() const;
  void WriteIni(const std::string& bytes) const;

 private:
  ScratchFolder scratch_;
  void* module_ = nullptr;
};
