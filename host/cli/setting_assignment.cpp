#include "host/cli/setting_assignment.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "host/cli/setting_words.h"
#include "host/report/folder_problem.h"
#include "settings/export_settings.h"
#include "settings/setting_keys.h"
#include "settings/settings_profile.h"
#include "standin/utf16_conversion.h"
#include "win32.h"

namespace {

const char16_t kSection[] = u"Settings";

// The number's text without the blanks around it and without one leading '+': every key
// takes these alike, as the plug-in's own reading of the file does.
std::string Bare(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t");
  if (first == std::string::npos) return std::string();
  std::string bare = text.substr(first, text.find_last_not_of(" \t") - first + 1);
  if (bare[0] == '+') bare.erase(0, 1);
  return bare;
}

bool AllDigits(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

// Digits, or digits with a decimal point and more digits on either side of it.
bool IsDecimal(const std::string& text) {
  const size_t point = text.find('.');
  if (point == std::string::npos) return AllDigits(text);
  const std::string whole = text.substr(0, point), fraction = text.substr(point + 1);
  return (whole.empty() || AllDigits(whole)) && (fraction.empty() || AllDigits(fraction)) &&
         !(whole.empty() && fraction.empty());
}

// A value inside the range the plug-in keeps the key in, so that it keeps it as it is.
bool CheckValue(const SettingKey& key, const std::string& text, std::string* normalized) {
  const std::string bare = Bare(text);
  if (key.kind == SettingKind::kMegabytes) {
    if (!IsDecimal(bare)) return false;
    const double megabytes = std::strtod(bare.c_str(), nullptr);
    if (megabytes < key.low || megabytes > key.high) return false;
    char formatted[64];
    std::snprintf(formatted, sizeof formatted, "%f", megabytes);
    *normalized = formatted;
    return true;
  }
  if (!AllDigits(bare)) return false;
  errno = 0;
  const long long value = std::strtoll(bare.c_str(), nullptr, 10);
  if (errno == ERANGE || static_cast<double>(value) < key.low || static_cast<double>(value) > key.high) return false;
  if (key.kind == SettingKind::kBitrate) {
    bool listed = false;
    for (const AudioBitrateChoice& choice : AudioBitrateChoices) listed = listed || choice.value == value;
    if (!listed) return false;
  }
  *normalized = std::to_string(value);
  return true;
}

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

std::vector<std::string> SettingKeyNames() {
  std::vector<std::string> names;
  for (const SettingKey* key : kSettingKeys) names.push_back(key->name);
  return names;
}

bool ParseSettingAssignment(const std::string& text, SettingAssignment* assignment, std::string* error) {
  size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "--set takes Key=Value, not \"" + text + "\"";
    return false;
  }
  const std::string name = text.substr(0, equals);
  std::string known;
  for (const SettingKey* key : kSettingKeys) {
    if (strcasecmp(name.c_str(), key->name) == 0)
      return ParseSettingValue(key->name, text.substr(equals + 1), std::string("--set ") + key->name, assignment,
                               error);
    known += (known.empty() ? "" : ", ") + std::string(key->name);
  }
  *error = "--set: unknown setting \"" + name + "\" (the settings are " + known + ")";
  return false;
}

bool ParseSettingValue(const std::string& key, const std::string& value, const std::string& option,
                       SettingAssignment* assignment, std::string* error) {
  const SettingWords* known = SettingWordsFor(key);
  if (known == nullptr) {
    *error = option + ": no such setting";
    return false;
  }
  if (!CheckValue(*known->key, value, &assignment->value)) {
    *error = option + " takes " + known->range + ", not \"" + value + "\"";
    return false;
  }
  assignment->key = known->key->name;
  return true;
}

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
    if (WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), file.c_str())) continue;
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
