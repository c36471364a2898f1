/*
 * Chooses the path the plug-in is loaded from. A requested path wins, then a file beside the
 * executable, then a link in the user's data folder that points to the installed copy. That link
 * is made, or turned to the right target, on the way. When this fails, the error text is set and
 * the path falls back to the installed copy.
 */
#include "host/loading/plugin_folder.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "host/loading/plugin_library.h"

namespace {

constexpr char kLinkName[] = "Wavelark.so";

bool Absolute(const char* path) { return path != nullptr && path[0] == '/'; }

// The reason and the two ways out: another folder for the user's data, or another copy.
std::string SystemReason(const std::string& what) {
  // Reads errno, so it must be called before any clean-up that could change it.
  return what + ": " + std::strerror(errno) + " (set XDG_DATA_HOME to a folder of yours, or pass --plugin PATH)";
}

bool MakeFolders(const std::string& folder, std::string* error) {
  // For "/home/a/b" this makes "/home", "/home/a" and "/home/a/b" in turn. The search starts at 1
  // to pass over the root's slash, and npos marks the whole path as the last part.
  for (size_t slash = folder.find('/', 1);; slash = folder.find('/', slash + 1)) {
    const std::string part = folder.substr(0, slash);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *error = SystemReason("cannot make the plug-in folder " + part);
      return false;
    }
    if (slash == std::string::npos) return true;
  }
}

// Empty when the link can't be read or its target fills the buffer, since readlink cuts a long
// target without saying so. An empty result matches no installed path, so the link is then
// replaced.
std::string LinkTarget(const std::string& link) {
  char target[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), target, sizeof target);
  return length > 0 && static_cast<size_t>(length) < sizeof target ? std::string(target, static_cast<size_t>(length))
                                                                   : std::string();
}

// A new link is made beside the old one and renamed over it, so a run that starts
// meanwhile finds the old link or the new one, never none.
bool ReplaceLink(const std::string& link, const std::string& installed, std::string* error) {
  // The process id keeps two runs from using the same temporary name. One left over under this id
  // is removed first, or symlink would fail with EEXIST.
  const std::string fresh = link + ".new-" + std::to_string(getpid());
  unlink(fresh.c_str());
  if (symlink(installed.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), link.c_str()) != 0) {
    *error = SystemReason("cannot link " + link + " to the installed plug-in " + installed);
    unlink(fresh.c_str());
    return false;
  }
  return true;
}

// Relies on the default path ending in a name as long as kLinkName; the slash before it is kept.
std::string ExecutableFolder() {
  const std::string beside = DefaultPluginPath();
  return beside.substr(0, beside.size() - std::strlen(kLinkName));
}

bool IsFile(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string HomeFolder() {
  const char* home = std::getenv("HOME");
  if (home != nullptr && home[0] != '\0') return home;
  const passwd* entry = getpwuid(getuid());
  return entry != nullptr && entry->pw_dir != nullptr ? entry->pw_dir : "";
}

}  // namespace

// A relative folder is passed over, as it would change with the working directory.
std::string UserPluginFolder(const char* xdgDataHome, const char* home) {
  if (Absolute(xdgDataHome)) return std::string(xdgDataHome) + "/wavelark";
  if (Absolute(home)) return std::string(home) + "/.local/share/wavelark";
  return {};
}

bool LinkUserPlugin(const std::string& folder, const std::string& installed, std::string* link, std::string* error) {
  if (!MakeFolders(folder, error)) return false;
  *link = folder + "/" + kLinkName;
  // Two runs may make the link at once: the loser of symlink() finds the winner's link.
  for (int attempt = 0; attempt < 2; ++attempt) {
    struct stat info {};
    // lstat sees the link itself, so a dangling one counts as present and is turned to the
    // installed copy below.
    if (lstat(link->c_str(), &info) != 0) {
      if (errno != ENOENT) {
        *error = SystemReason("cannot look at " + *link);
        return false;
      }
      if (symlink(installed.c_str(), link->c_str()) == 0) return true;
      if (errno == EEXIST) continue;
      *error = SystemReason("cannot link " + *link + " to the installed plug-in " + installed);
      return false;
    }
    // A real file or folder in the link's place is the user's to move, and is never overwritten.
    if (!S_ISLNK(info.st_mode)) {
      *error = *link + " is not a link to the installed plug-in; move it away, or load it with --plugin " + *link;
      return false;
    }
    return LinkTarget(*link) == installed || ReplaceLink(*link, installed, error);
  }
  *error = "cannot link " + *link + " to the installed plug-in " + installed;
  return false;
}

bool ChoosePluginPath(const std::string& requested, std::string* path, std::string* error) {
  if (!requested.empty()) {
    *path = requested;
    return true;
  }
  *path = DefaultPluginPath();
  // Normalised as text, without touching the disk: "/usr/bin/../lib/x" becomes "/usr/lib/x".
  // LinkUserPlugin compares this string with the link's target, so its spelling must not vary
  // between runs.
  const std::string installed = std::filesystem::path(ExecutableFolder() + WAVELARK_PLUGIN_FROM_BINDIR "/" + kLinkName)
                                    .lexically_normal()
                                    .string();
  // True does not promise a file: when neither copy exists, the path beside the executable is
  // returned.
  if (IsFile(*path) || !IsFile(installed)) return true;
  const std::string folder = UserPluginFolder(std::getenv("XDG_DATA_HOME"), HomeFolder().c_str());
  if (folder.empty()) {
    *error = "no home folder for the plug-in's settings: set HOME or XDG_DATA_HOME, or pass --plugin PATH";
    *path = installed;
    return false;
  }
  // The link's path is written to *path even when linking fails, so the installed path is put back
  // below.
  if (LinkUserPlugin(folder, installed, path, error)) return true;
  *path = installed;
  return false;
}
