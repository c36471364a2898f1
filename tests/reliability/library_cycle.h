#pragma once
// One cycle of what an editor does with its output plug-in when the user rescans them:
// Wavelark.so loaded, used for a tiny export and its summary, and unloaded.
#include <filesystem>

namespace reliability {

struct Cycle {
  bool loaded = false;
  bool exported = false;
  bool described = false;
  bool unloaded = false;
  bool Whole() const { return loaded && exported && described && unloaded; }
};

// Exports three frames of 32x24 to `output` and reads them back.
Cycle LoadExportUnload(const std::filesystem::path& library, const std::filesystem::path& output);

}  // namespace reliability
