/*
 * Reads and writes the settings file as raw bytes, so that line ends and byte order marks pass
 * unchanged.
 */
#include "tests/settings/settings_folder.h"

#include <fstream>
#include <iterator>

std::string SettingsFolder::ReadIni() const {
  std::ifstream file(IniPath(), std::ios::binary);
  // Tells a missing file from an empty one, which reads as "".
  if (!file) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

void SettingsFolder::WriteIni(const std::string& bytes) const {
  std::ofstream file(IniPath(), std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}
