#pragma once
// What a written MP4 holds, read back with libavformat: the report shown after an export.
#include <cstdint>
#include <string>

#include "host/report/target_size_aim.h"

struct StreamReport {
  bool present = false;
  std::string codec;    // "h264", "aac"
  std::string profile;  // "High", "LC"; empty when unknown
  int64_t bitrate = 0;  // bits per second
};

struct ExportReport {
  StreamReport video;
  StreamReport audio;
  int32_t width = 0;
  int32_t height = 0;
  int32_t rateNumerator = 0;  // frames per second as a ratio, 0/0 when unknown
  int32_t rateDenominator = 0;
  int64_t frameCount = 0;
  double durationSeconds = 0.0;
  int32_t audioRate = 0;
  int32_t audioChannels = 0;
  int64_t fileBytes = 0;
};

// false with a one-line reason when the file cannot be read as media.
bool ReadExportReport(const std::string& path, ExportReport* report, std::string* error);

// A file further than this from its size, as a fraction of it, gets a warning that says
// why, when the plug-in's bitrate rule is the cause.
inline constexpr double kTargetSizeTolerance = 0.10;

// A few aligned lines. In target-size mode (aim not null) they add the size asked, the
// size reached and the difference in percent.
std::string FormatExportReport(const std::string& path, const ExportReport& report, const TargetSizeAim* aim);
