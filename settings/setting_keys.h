#pragma once
// The settings file's keys, one for each field of ExportSettingsRecord, in the order the
// file is written: the one place their names are spelt.
#include <cstddef>
#include <iterator>

#include "settings/export_settings.h"

// The file's one section.
inline constexpr const WCHAR* kSettingsSection = WL_TEXT("Settings");

enum class SettingKind {
  kWhole,      // an integer
  kBitrate,    // an integer, one of AudioBitrateChoices
  kSwitch,     // 0 or 1
  kMegabytes,  // a decimal, read as text
};

struct SettingKey {
  const char* name;       // as the file spells it
  const WCHAR* fileName;  // the same, in the platform's text
  SettingKind kind;
  double low;  // the range the plug-in keeps the value in
  double high;
  // The field the key holds: whole for kWhole and kBitrate, on for kSwitch, megabytes
  // for kMegabytes.
  int32_t ExportSettingsRecord::*whole = nullptr;
  bool ExportSettingsRecord::*on = nullptr;
  double ExportSettingsRecord::*megabytes = nullptr;
  const WCHAR* defaultText = nullptr;  // kMegabytes: what a missing key reads as
};

#define WL_SETTING_NAME(key) .name = key, .fileName = WL_TEXT(key)
inline constexpr SettingKey kVideoQualityKey{WL_SETTING_NAME("VideoQuality"), .kind = SettingKind::kWhole,
                                             .low = kMinVideoQuality, .high = kMaxVideoQuality,
                                             .whole = &ExportSettingsRecord::VideoQuality};
inline constexpr SettingKey kAudioBitrateKey{WL_SETTING_NAME("AudioBitrate"), .kind = SettingKind::kBitrate,
                                             .low = AudioBitrateChoices[0].value,
                                             .high = AudioBitrateChoices[std::size(AudioBitrateChoices) - 1].value,
                                             .whole = &ExportSettingsRecord::AudioBitrate};
inline constexpr SettingKey kUseTargetSizeKey{WL_SETTING_NAME("UseTargetSize"), .kind = SettingKind::kSwitch, .low = 0,
                                              .high = 1, .on = &ExportSettingsRecord::UseTargetSize};
inline constexpr SettingKey kTargetSizeMBKey{WL_SETTING_NAME("TargetSizeMB"),
                                             .kind = SettingKind::kMegabytes,
                                             .low = kMinTargetSizeMB,
                                             .high = kMaxTargetSizeMB,
                                             .megabytes = &ExportSettingsRecord::TargetSizeMB,
                                             .defaultText = WL_TEXT("100.0")};
inline constexpr SettingKey kUseCustomFPSKey{WL_SETTING_NAME("UseCustomFPS"), .kind = SettingKind::kSwitch, .low = 0,
                                             .high = 1, .on = &ExportSettingsRecord::UseCustomFPS};
inline constexpr SettingKey kOutputFPSKey{WL_SETTING_NAME("OutputFPS"), .kind = SettingKind::kWhole,
                                          .low = kMinOutputFPS, .high = kMaxOutputFPS,
                                          .whole = &ExportSettingsRecord::OutputFPS};
#undef WL_SETTING_NAME

inline constexpr const SettingKey* kSettingKeys[] = {&kVideoQualityKey, &kAudioBitrateKey, &kUseTargetSizeKey,
                                                     &kTargetSizeMBKey, &kUseCustomFPSKey, &kOutputFPSKey};
inline constexpr size_t kSettingCount = std::size(kSettingKeys);
