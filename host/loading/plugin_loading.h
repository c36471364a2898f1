#pragma once
// Loading the plug-in as a run asks: the --set values stored first, and the run's own
// values over the stored ones (or the defaults) through a private folder, all under the
// folder's settings lock.
#include <string>

#include "host/cli/export_options.h"
#include "host/cli/setting_assignment.h"
#include "host/loading/plugin_library.h"

struct LoadedPlugin {
  PluginLibrary library;
  std::string settingsLine;
  ExportSettingsRecord settings;  // as the plug-in loaded them, for the report
};

enum class LoadOutcome {
  kLoaded,
  kStopped,  // a stop signal came while the run waited for the settings lock
  kFailed,   // the reason is in *error
};

// The plug-in library the run loads, by its absolute path: the one --plugin names, or the
// one ChoosePluginPath picks; false with a one-line reason when there is none to read.
// A run that stores nothing passes noUserFolder: when the user's plug-in folder cannot be
// made (a home that is not writable), the path is then the installed library and
// *noUserFolder the reason, and the run is to load it with the defaults (--defaults).
bool FindPluginToLoad(const std::string& requested, std::string* path, std::string* error,
                      std::string* noUserFolder = nullptr);

// FindPluginToLoad for an export or a check: one that stores nothing and finds no plug-in
// folder of the user's is set to the defaults, and *note says so (empty otherwise).
bool FindPluginForTheRun(ExportOptions* options, std::string* path, std::string* error, std::string* note);

// Stores the --set values and loads the plug-in, which reads its settings once while it
// loads, under the folder's settings lock; what the report needs of the settings is read
// under it too, before a run beside this one can change them. A run with per-run values
// or of the defaults loads it from a private folder: the per-run values over a copy of
// the stored settings, or the defaults alone. pluginPath is absolute, as
// FindPluginToLoad gives it.
LoadOutcome StoreSettingsAndLoad(const ExportOptions& options, const std::string& pluginPath, LoadedPlugin* loaded,
                                 std::string* error);
