#pragma once
// A private folder that holds a link to the plug-in and the settings file of one run.
// Loaded through the link, the plug-in reads its settings beside the link: the run's own
// values over its defaults, or over a copy of the stored settings. The settings file
// beside the real library is not changed.
#include <string>
#include <vector>

#include "host/cli/setting_assignment.h"

class RunFolder {
 public:
  RunFolder() = default;
  ~RunFolder();
  RunFolder(const RunFolder&) = delete;
  RunFolder& operator=(const RunFolder&) = delete;

  // Where the folders are made: $XDG_RUNTIME_DIR, else $TMPDIR, else /tmp.
  static std::string Parent();
  // A new folder under Parent(), readable by this user alone, with the link to
  // the absolute path pluginPath in it, and a settings file of the values in stored (a
  // settings file; empty: none, the plug-in's defaults) with settings written over them.
  // false with a one-line reason.
  bool Make(const std::string& pluginPath, const std::string& stored, const std::vector<SettingAssignment>& settings,
            std::string* error);
  // The path to load the plug-in by.
  const std::string& pluginLink() const { return link_; }
  // Removes the folder and what is in it; the loaded plug-in no longer needs any of it.
  void Remove();

 private:
  std::string folder_;
  std::string link_;
};
