#pragma once
// A fresh folder of a test's own under the system's temporary folder, removed with
// everything in it when the object goes; the same in both builds.
#include <filesystem>
#include <string>

class ScratchFolder {
 public:
  // label goes into the folder's name, for whoever finds one left after a crash.
  explicit ScratchFolder(const std::string& label = "test");
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};
