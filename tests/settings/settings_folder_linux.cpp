/*
 * Points the module path at Wavelark.so in the scratch folder until destruction clears it.
 */
#include "platform/testing/module_path_control.h"
#include "tests/settings/settings_folder.h"

SettingsFolder::SettingsFolder() { standin::testing::SetModulePath((Path() / "Wavelark.so").string()); }

SettingsFolder::~SettingsFolder() { standin::testing::ClearModulePath(); }
