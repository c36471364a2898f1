/*
 * Makes a temporary folder holding a symbolic link to the plug-in, recording each path only once
 * it exists, so that Remove, also run by the destructor and after a failed link, deletes just what
 * was made and may be called twice.
 */
#include "host/defaults_folder.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

DefaultsFolder::~DefaultsFolder() { Remove(); }

bool DefaultsFolder::Make(const std::string& pluginPath, std::string* error) {
  const char* temporary = std::getenv("TMPDIR");
  std::string pattern = std::string(temporary != nullptr && *temporary != '\0' ? temporary : "/tmp") +
                        "/wavelark-defaults-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    *error = "--defaults: cannot make a folder for the plug-in's link in " + pattern.substr(0, pattern.rfind('/')) +
             ": " + std::strerror(errno);
    return false;
  }
  folder_ = pattern;
  const std::string link = folder_ + "/" + pluginPath.substr(pluginPath.rfind('/') + 1);
  if (symlink(pluginPath.c_str(), link.c_str()) != 0) {
    *error = "--defaults: cannot link the plug-in into " + folder_ + ": " + std::strerror(errno);
    Remove();
    return false;
  }
  link_ = link;
  return true;
}

void DefaultsFolder::Remove() {
  // The link goes first, since rmdir removes only an empty folder.
  if (!link_.empty()) unlink(link_.c_str());
  if (!folder_.empty()) rmdir(folder_.c_str());
  link_.clear();
  folder_.clear();
}
