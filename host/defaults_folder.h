#pragma once
// A private folder that holds nothing but a link to the plug-in. Loaded through the link,
// the plug-in looks for its settings file beside the link, finds none and keeps its
// defaults; the settings file beside the real library is neither read nor changed.
#include <string>

class DefaultsFolder {
 public:
  DefaultsFolder() = default;
  ~DefaultsFolder();
  DefaultsFolder(const DefaultsFolder&) = delete;
  DefaultsFolder& operator=(const DefaultsFolder&) = delete;

  // A new folder under $TMPDIR (or /tmp), readable by this user alone, with the link to
  // the absolute path pluginPath in it. false with a one-line reason.
  bool Make(const std::string& pluginPath, std::string* error);
  // The path to load the plug-in by.
  const std::string& pluginLink() const { return link_; }
  // Removes the link and the folder; the loaded plug-in no longer needs either.
  void Remove();

 private:
  std::string folder_;
  std::string link_;
};
