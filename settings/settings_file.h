#pragma once
// The settings file, "Wavelark.ini" beside the plug-in's library, section "Settings",
// one key per field of ExportSettings.
#include "settings/wide_text_types.h"

// Worked out afresh by every load and save from the module PluginState.moduleInstance;
// empty when the platform cannot tell that module's path, and then nothing is read or
// written.
WideText SettingsFilePath();

// Replaces ExportSettings with the file's values brought into range; missing keys give
// the defaults. Writes nothing. Lets no exception out: on one, the record stays as it was.
void LoadSettings();

// Writes the six fields as the record holds them. A write that fails goes unnoticed,
// and no exception gets out.
void SaveSettings();
