/*
 * Settles which library a run loads, then loads it once the settings it will read are in place.
 * FindPluginForTheRun goes first, because it may switch the options to the defaults, and
 * StoreSettingsAndLoad must see that change. The lock and the private folder are locals of
 * StoreSettingsAndLoad: both are gone when it returns, while the library stays loaded.
 */
#include "host/loading/plugin_loading.h"

#include <unistd.h>

#include <optional>

#include "host/loading/plugin_folder.h"
#include "host/loading/plugin_settings_file.h"
#include "host/loading/run_folder.h"
#include "host/loading/settings_lock.h"
#include "host/report/folder_problem.h"
#include "standin/utf16_conversion.h"

bool FindPluginToLoad(const std::string& requested, std::string* path, std::string* error, std::string* noUserFolder) {
  if (!ChoosePluginPath(requested, path, error)) {
    if (noUserFolder == nullptr) return false;
    *noUserFolder = *error;
  }
  if (access(path->c_str(), R_OK) != 0) {
    *error = "no plug-in at " + *path + " (build the Wavelark target, or pass --plugin PATH)";
    return false;
  }
  *path = AbsolutePath(*path);
  return true;
}

bool FindPluginForTheRun(ExportOptions* options, std::string* path, std::string* error, std::string* note) {
  std::string noUserFolder;
  // Values from --set need the user's own folder to be stored in, so a run that has some passes
  // nullptr and fails when the link cannot be made.
  if (!FindPluginToLoad(options->pluginPath, path, error, options->settings.empty() ? &noUserFolder : nullptr))
    return false;
  note->clear();
  if (noUserFolder.empty()) return true;
  // This makes StoreSettingsAndLoad go through a private folder, so no settings file beside the
  // installed library is read.
  options->defaults = true;
  *note = noUserFolder +
          "; this run stores nothing, so it loads the plug-in with its default settings through a "
          "private folder under " +
          RunFolder::Parent();
  return true;
}

LoadOutcome StoreSettingsAndLoad(const ExportOptions& options, const std::string& pluginPath, LoadedPlugin* loaded,
                                 std::string* error) {
  const bool ownSettings = options.defaults || !options.runSettings.empty();
  const std::string storedFile = SettingsFileBeside(pluginPath);
  const bool storedUsed = !options.defaults;
  std::optional<SettingsLock> lock;
  if (storedUsed) lock.emplace(FolderOf(storedFile).c_str(), !options.settings.empty());
  if (lock && lock->stopped()) return LoadOutcome::kStopped;
  if (!WriteSettings(storedFile, options.settings, error)) return LoadOutcome::kFailed;
  RunFolder run;
  if (ownSettings && !run.Make(pluginPath, storedUsed ? storedFile : "", options.runSettings, error))
    return LoadOutcome::kFailed;
  const std::string loadPath = ownSettings ? run.pluginLink() : pluginPath;
  // Loaded for the rest of the process, as the editor keeps its output plug-ins.
  if (!LoadPlugin(loadPath, &loaded->library, error)) return LoadOutcome::kFailed;
  loaded->settingsLine = standin::ToUtf8(loaded->library.table->describeSettings());
  // Read beside loadPath, not pluginPath: with per-run values the file in effect is the one in the
  // private folder, which goes when run is destroyed on return.
  loaded->settings = SettingsAsLoaded(SettingsFileBeside(loadPath));
  return LoadOutcome::kLoaded;
}
