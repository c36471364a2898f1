#include "host/cli/settings_listing.h"

#include <cstdio>

#include "host/cli/setting_effect.h"

namespace {

std::string Row(const char* key, const std::string& value, const std::string& meaning,
                const ExportSettingsRecord& settings) {
  const std::string why = WhyWithoutEffect(key, settings);
  char text[200];
  std::snprintf(text, sizeof text, "  %-14s %-7s %s%s\n", key, value.c_str(), meaning.c_str(),
                why.empty() ? "" : ("; no effect " + why.substr(0, why.find(" ("))).c_str());
  return text;
}

std::string Number(double value) {
  char text[32];
  std::snprintf(text, sizeof text, "%.6g", value);
  return text;
}

}  // namespace

std::string ListSettings(const std::string& settingsFile, const std::string& summary, const ExportSettingsRecord& s) {
  std::string out = "settings file  " + settingsFile + "\nsummary        " + summary + "\n";
  out += Row("VideoQuality", std::to_string(s.VideoQuality), "video quality, 1 to 100", s);
  out += Row("AudioBitrate", std::to_string(s.AudioBitrate), "AAC sound, kbit/s", s);
  out += Row("UseTargetSize", s.UseTargetSize ? "1" : "0",
             s.UseTargetSize ? "target-size mode: the size sets the video bitrate"
                             : "quality mode: VideoQuality sets the video bitrate",
             s);
  out += Row("TargetSizeMB", Number(s.TargetSizeMB), "file size in MB (2^20 bytes)", s);
  out += Row("UseCustomFPS", s.UseCustomFPS ? "1" : "0",
             s.UseCustomFPS ? "the output is re-timed to OutputFPS" : "the output keeps the timeline's frame rate", s);
  out += Row("OutputFPS", std::to_string(s.OutputFPS), "output rate, fps", s);
  return out;
}

std::string SummaryInEnglish(const ExportSettingsRecord& s) {
  std::string out =
      s.UseTargetSize ? "target size " + Number(s.TargetSizeMB) + " MB" : "quality " + std::to_string(s.VideoQuality);
  out += ", sound " + std::to_string(s.AudioBitrate) + " kbit/s";
  if (s.UseCustomFPS) out += ", " + std::to_string(s.OutputFPS) + " fps";
  return out;
}

bool LocaleIsJapanese(const char* all, const char* messages, const char* lang) {
  for (const char* value : {all, messages, lang})
    if (value != nullptr && value[0] != '\0') return std::string(value).rfind("ja", 0) == 0;
  return false;
}
