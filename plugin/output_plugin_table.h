#pragma once
// The one plug-in table of the process, handed to the host by GetOutputPluginTable.
#include "abi/host_interface.h"
#include "plugin/export_entry.h"
#include "settings/describe_settings.h"
#include "ui/settings_window.h"

inline constexpr OutputPluginTable WavelarkPluginTable{
    .flags = 3,
    .name = WL_TEXT("Wavelark (by ぽむな/Pomuna)"),
    // The literal's own terminator is the closing NUL after the pattern's.
    .filter = WL_TEXT("MP4 ファイル (*.mp4)\0*.mp4\0"),
    .information = WL_TEXT("Wavelark (by ぽむな/Pomuna)"),
    .runExport = ExportEntry,
    .showSettings = ShowSettings,
    .describeSettings = DescribeSettings,
};
