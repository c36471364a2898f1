#include "host/loading/plugin_settings_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/report/folder_problem.h"
#include "settings/setting_keys.h"
#include "settings/settings_profile.h"
#include "standin/utf16_conversion.h"
#include "win32.h"

namespace {

// Why the profile functions cannot replace this file, as the file system tells it; empty
// when nothing shows. They read the old file first (its other lines are kept), write a
// temporary file beside it and rename that over it.
std::string WhySettingsCannotBeWritten(const std::string& settingsFile) {
  struct stat info {};
  const bool exists = stat(settingsFile.c_str(), &info) == 0;
  if (exists && S_ISDIR(info.st_mode)) return "it is a folder";
  // A read-only file is the user's word that it stays as it is, though a rename could replace it.
  if (exists && faccessat(AT_FDCWD, settingsFile.c_str(), W_OK, AT_EACCESS) != 0)
    return errno == EROFS ? "the file system is read-only" : "the file is read-only";
  if (exists && faccessat(AT_FDCWD, settingsFile.c_str(), R_OK, AT_EACCESS) != 0) return "the file cannot be read";
  const std::string folder = FolderOf(settingsFile);
  switch (ProblemOf(folder, 1)) {
    case FolderProblem::kNone:
      return {};
    case FolderProblem::kMissing:
      return "the folder " + folder + " does not exist";
    case FolderProblem::kPermissionDenied:
      return "permission denied: the folder " + folder + " cannot be written";
    case FolderProblem::kReadOnlyFileSystem:
      return "the file system is read-only";
    case FolderProblem::kFull:
      return "no space left on the device";
    case FolderProblem::kNoFreeFiles:
      return "no new file can be made on the device (no free inodes)";
  }
  return {};
}

}  // namespace

std::string SettingsFileBeside(const std::string& pluginPath) {
  size_t slash = pluginPath.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : pluginPath.substr(0, slash + 1);
  return directory + "Wavelark.ini";
}

bool WriteSettings(const std::string& settingsFile, const std::vector<SettingAssignment>& assignments,
                   std::string* error) {
  if (assignments.empty()) return true;
  std::string reason = WhySettingsCannotBeWritten(settingsFile);
  const std::u16string file = standin::FromUtf8(settingsFile);
  for (size_t i = 0; i < assignments.size() && reason.empty(); ++i) {
    const std::u16string key = standin::FromUtf8(assignments[i].key);
    const std::u16string value = standin::FromUtf8(assignments[i].value);
    if (WritePrivateProfileStringW(kSettingsSection, key.c_str(), value.c_str(), file.c_str())) continue;
    reason = WhySettingsCannotBeWritten(settingsFile);
    if (reason.empty()) reason = "the write failed";
  }
  if (reason.empty()) return true;
  *error = "cannot write the settings file " + settingsFile + ": " + reason;
  return false;
}

ExportSettingsRecord SettingsAsLoaded(const std::string& settingsFile) {
  return ReadSettingsFile(standin::FromUtf8(settingsFile));
}
