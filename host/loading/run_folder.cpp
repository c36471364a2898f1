/*
 * Builds a temporary folder holding a link to the plug-in and a settings file, and takes it down
 * again. Make works in a fixed order (folder, link, copy of the stored file, the run's values),
 * and a step that fails after the folder exists removes it again.
 */
#include "host/loading/run_folder.h"
#include "host/loading/plugin_settings_file.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

RunFolder::~RunFolder() { Remove(); }

std::string RunFolder::Parent() {
  for (const char* name : {"XDG_RUNTIME_DIR", "TMPDIR"})
    if (const char* folder = std::getenv(name); folder != nullptr && folder[0] == '/') return folder;
  return "/tmp";
}

bool RunFolder::Make(const std::string& pluginPath, const std::string& stored,
                     const std::vector<SettingAssignment>& settings, std::string* error) {
  std::string pattern = Parent() + "/wavelark-run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "cannot make a folder for this run's settings in " + pattern.substr(0, pattern.rfind('/')) + ": " +
             std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  // The link keeps the library's file name: /a/b/Wavelark.so becomes Wavelark.so in the new
  // folder.
  const std::string link = folder_ + "/" + pluginPath.substr(pluginPath.rfind('/') + 1);
  if (symlink(pluginPath.c_str(), link.c_str()) != 0) {
    *error = "cannot link the plug-in into " + folder_ + ": " + std::strerror(errno);
    Remove();
    return false;
  }
  link_ = link;
  const std::string settingsFile = SettingsFileBeside(link_);
  std::error_code copyError;
  // A stored file that does not exist yet is no error: the run's values then go over the plug-in's
  // defaults.
  if (!stored.empty() && std::filesystem::exists(stored, copyError) &&
      !std::filesystem::copy_file(stored, settingsFile, copyError)) {
    *error = "cannot copy the settings file " + stored + " into " + folder_ + ": " + copyError.message();
    Remove();
    return false;
  }
  // Written after the copy, so that these values win over stored ones with the same key.
  if (!WriteSettings(settingsFile, settings, error)) {
    Remove();
    return false;
  }
  return true;
}

void RunFolder::Remove() {
  if (folder_.empty()) return;
  std::error_code ignored;
  // remove_all deletes the symbolic link itself, not the library it leads to.
  std::filesystem::remove_all(folder_, ignored);
  link_.clear();
  folder_.clear();
}
