/*
 * Hands RunExport the window's closing as a callback and returns its result unchanged.
 */
#include "plugin/export_entry.h"

#include "encoder/export_run.h"
#include "ui/settings_window.h"

bool ExportEntry(OutputJob* job) { return RunExport(job, DestroyOpenSettingsWindow); }
