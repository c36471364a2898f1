#pragma once
// One expectation a field of the settings record, each named by its key in the file.
#include <gtest/gtest.h>

#include "settings/export_settings.h"
#include "settings/setting_keys.h"

inline void ExpectSettingsRecord(const ExportSettingsRecord& actual, const ExportSettingsRecord& expected) {
  for (const SettingKey* key : kSettingKeys) {
    if (key->whole != nullptr) {
      EXPECT_EQ(actual.*key->whole, expected.*key->whole) << key->name;
    } else if (key->on != nullptr) {
      EXPECT_EQ(actual.*key->on, expected.*key->on) << key->name;
    } else {
      EXPECT_EQ(actual.*key->megabytes, expected.*key->megabytes) << key->name;
    }
  }
}
