#pragma once
// Where the settings file lies, given the path of the plug-in's own library file.
#include "settings/wide_text_types.h"

// "Wavelark.ini" after everything up to and including the last backslash of
// `modulePath`; a forward slash is no separator. No backslash: "Wavelark.ini" alone.
WideText SettingsPathBeside(WideView modulePath);
