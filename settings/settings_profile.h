#pragma once
// The settings file read and written key by key through the platform's profile
// functions, given its path: the plug-in's load and save, and the host's look at the
// file of a plug-in folder.
#include "settings/export_settings.h"
#include "settings/wide_text_types.h"

// The record as a load makes it from file: missing keys give the defaults, and every
// value is brought into the plug-in's range. Writes nothing.
ExportSettingsRecord ReadSettingsFile(const WideText& file);

// Each key as settings holds it. A write that fails goes unnoticed.
void WriteSettingsFile(const ExportSettingsRecord& settings, const WideText& file);
