#pragma once
// Runs the built wavelark-export as a user would, in a folder of the test's own, with a
// private copy of the plug-in so that settings written by one test reach no other.
#include <sys/types.h>

#include <string>
#include <vector>

struct ProcessResult {
  int exitCode = -1;  // 128 + signal when the process died of one
  std::string out;
  std::string err;
};

class ExportProcess {
 public:
  // Makes a fresh folder under the system's temporary folder.
  explicit ExportProcess(const std::string& testName);
  ~ExportProcess();

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // Wavelark.so as the build put it beside wavelark-export.
  static std::string BuiltPlugin();
  static bool PluginBuilt();
  // Copies the plug-in into the folder; returns the --plugin argument for it.
  std::string PrivatePlugin();

  // Runs wavelark-export with these arguments in the folder; a run longer than
  // timeoutSeconds is killed and reported as failed.
  ProcessResult Run(const std::vector<std::string>& args, double timeoutSeconds = 120.0);

  // Starts it and returns at once; Wait collects it.
  pid_t Start(const std::vector<std::string>& args);
  ProcessResult Wait(pid_t pid, double timeoutSeconds = 120.0);

 private:
  std::string folder_;
};

// Runs a command (for ffmpeg's command-line tool) and tells whether it exited with 0.
bool RunCommand(const std::vector<std::string>& args, std::string* output = nullptr);
