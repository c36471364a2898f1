/*
 * Defines the single settings record, which starts with its struct's default values.
 */
#include "settings/export_settings.h"

ExportSettingsRecord ExportSettings;
