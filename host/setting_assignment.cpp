/*
 * Checks Key=Value texts against a table of known settings, writes the accepted ones to the
 * settings file and reads the target size back from it. ParseSettingAssignment yields the table's
 * spelling of the key and a normalized value, which WriteSettings passes on without checking
 * again. A failed write is explained by examining the file and its folder.
 */
#include "host/setting_assignment.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/folder_problem.h"
#include "platform/linux/common/utf16.h"
#include "win32.h"

namespace {

enum class ValueKind { Integer, Switch, Megabytes, Bitrate };

// low and high are both allowed values; range is the wording that the error message gives for
// them.
struct SettingKey {
  const char* name;
  ValueKind kind;
  long low;
  long high;
  const char* range;
};

constexpr SettingKey kKeys[] = {
    {"VideoQuality", ValueKind::Integer, 1, 100, "an integer from 1 to 100"},
    {"AudioBitrate", ValueKind::Bitrate, 96, 320, "one of 96, 128, 160, 192, 256, 320"},
    {"UseTargetSize", ValueKind::Switch, 0, 1, "0 or 1"},
    {"TargetSizeMB", ValueKind::Megabytes, 1, 200000, "a number from 1 to 200000"},
    {"UseCustomFPS", ValueKind::Switch, 0, 1, "0 or 1"},
    {"OutputFPS", ValueKind::Integer, 1, 200, "an integer from 1 to 200"},
};

// The table's low and high only bound a bitrate; it must also be listed here, so 200 is refused
// although it lies between 96 and 320.
constexpr long kBitrates[] = {96, 128, 160, 192, 256, 320};

const char16_t kSection[] = u"Settings";

bool ParseInteger(const std::string& text, long* value) {
  if (text.empty()) return false;
  errno = 0;
  char* end = nullptr;
  *value = std::strtol(text.c_str(), &end, 10);
  // errno catches a number too large for long, and the end check catches trailing text such as
  // "50x" as well as text with no number at all.
  return errno == 0 && *end == '\0';
}

bool ParseMegabytes(const std::string& text, double* value) {
  if (text.empty()) return false;
  char* end = nullptr;
  *value = std::strtod(text.c_str(), &end);
  // strtod also reads "inf" and "nan", which are refused here; nan would otherwise pass both range
  // comparisons in CheckValue.
  return *end == '\0' && std::isfinite(*value);
}

// Sets normalized only when the value is accepted. The result is rebuilt from the parsed number,
// so "+050" becomes "50".
bool CheckValue(const SettingKey& key, const std::string& text, std::string* normalized) {
  if (key.kind == ValueKind::Megabytes) {
    double megabytes = 0.0;
    if (!ParseMegabytes(text, &megabytes) || megabytes < static_cast<double>(key.low) || megabytes > static_cast<double>(key.high)) return false;
    char formatted[64];
    // Writes plain decimals whatever the notation given: "1e2" becomes "100.000000".
    std::snprintf(formatted, sizeof formatted, "%f", megabytes);
    *normalized = formatted;
    return true;
  }
  long value = 0;
  if (!ParseInteger(text, &value) || value < key.low || value > key.high) return false;
  if (key.kind == ValueKind::Bitrate) {
    bool listed = false;
    for (long bitrate : kBitrates) listed = listed || bitrate == value;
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
  // When stat fails, the file's own checks are skipped and the answer rests on the folder alone,
  // as a new file needs only that.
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
  }
  return {};
}

}  // namespace

bool ParseSettingAssignment(const std::string& text, SettingAssignment* assignment, std::string* error) {
  // Splits at the first equals sign; further ones stay in the value and are then refused by the
  // number checks.
  size_t equals = text.find('=');
  if (equals == std::string::npos) {
    *error = "--set takes Key=Value, not \"" + text + "\"";
    return false;
  }
  std::string name = text.substr(0, equals);
  std::string value = text.substr(equals + 1);
  for (const SettingKey& key : kKeys) {
    // Case is ignored in the key, but the error text and the assignment use the table's spelling.
    if (strcasecmp(name.c_str(), key.name) != 0) continue;
    if (!CheckValue(key, value, &assignment->value)) {
      *error = std::string("--set ") + key.name + " takes " + key.range + ", not \"" + value + "\"";
      return false;
    }
    assignment->key = key.name;
    return true;
  }
  *error = "--set: unknown setting \"" + name +
           "\" (the settings are VideoQuality, AudioBitrate, UseTargetSize, TargetSizeMB, UseCustomFPS, "
           "OutputFPS)";
  return false;
}

std::string SettingsFileBeside(const std::string& pluginPath) {
  // The slash is kept with the directory: "plugins/x" gives "plugins/Wavelark.ini", and a path
  // without a slash gives a name relative to the current directory.
  size_t slash = pluginPath.rfind('/');
  std::string directory = slash == std::string::npos ? std::string() : pluginPath.substr(0, slash + 1);
  return directory + "Wavelark.ini";
}

bool WriteSettings(const std::string& settingsFile, const std::vector<SettingAssignment>& assignments,
                   std::string* error) {
  // With nothing to set, the file is not examined, so a read-only one is no error.
  if (assignments.empty()) return true;
  std::string reason = WhySettingsCannotBeWritten(settingsFile);
  const std::u16string file = standin::FromUtf8(settingsFile);
  // A reason found beforehand keeps the loop from starting. Keys are written one by one, so those
  // before a failing one stay in the file.
  for (size_t i = 0; i < assignments.size() && reason.empty(); ++i) {
    const std::u16string key = standin::FromUtf8(assignments[i].key);
    const std::u16string value = standin::FromUtf8(assignments[i].value);
    if (WritePrivateProfileStringW(kSection, key.c_str(), value.c_str(), file.c_str())) continue;
    // Asked again because the first look found nothing; the disk may have filled or the
    // permissions changed since then.
    reason = WhySettingsCannotBeWritten(settingsFile);
    if (reason.empty()) reason = "the write failed";
  }
  if (reason.empty()) return true;
  *error = "cannot write the settings file " + settingsFile + ": " + reason;
  return false;
}

double TargetSizeAsked(const std::string& settingsFile) {
  std::u16string file = standin::FromUtf8(settingsFile);
  // -1 means that no target size is in force; a real size is at least 1.
  if (GetPrivateProfileIntW(kSection, u"UseTargetSize", 0, file.c_str()) == 0) return -1.0;
  WCHAR text[32] = {};
  GetPrivateProfileStringW(kSection, u"TargetSizeMB", u"100.0", text, 32, file.c_str());
  // Text without a number reads as 0 and is raised to 1 below. The negated comparison there also
  // catches nan, which fails every ordered comparison.
  double megabytes = std::strtod(standin::ToUtf8(text).c_str(), nullptr);
  // The plug-in keeps the value inside this range when it loads the file.
  if (!(megabytes >= 1.0)) megabytes = 1.0;
  if (megabytes > 200000.0) megabytes = 200000.0;
  return megabytes;
}
