#pragma once
// Runs the built wavelark-export as a user would, in a folder of the test's own, with a
// private copy of the plug-in so that settings written by one test reach no other.
#include <signal.h>
#include <sys/types.h>

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

#include "tests/support/scratch_folder.h"

// Runs in the child between fork and exec (a user of its own, limits, a mount namespace);
// false makes the child end with 126, which Wait reports as the exit code.
using ChildSetup = std::function<bool()>;

struct StartOptions {
  ChildSetup setup;
  // Names the logs `<logName>.out` and `<logName>.err`, so that runs at the same time in
  // one folder keep theirs apart; empty: stdout.txt and stderr.txt.
  std::string logName;
  // Standard input and standard error on a new pseudo-terminal; its other side is put
  // here (the caller closes it). -1: input from /dev/null, standard error to the log.
  int* terminal = nullptr;
  // Another copy of the program to run (an installed layout); empty: the built one.
  std::string program;
};

struct ProcessResult {
  int exitCode = -1;  // 128 + signal when the process died of one
  std::string out;
  std::string err;
};

class ExportProcess {
 public:
  // Runs in a scratch folder of its own, named after the test.
  explicit ExportProcess(const std::string& testName);

  const std::string& folder() const { return folder_; }
  std::string Path(const std::string& name) const { return folder_ + "/" + name; }

  // wavelark-export as the build made it.
  static std::string BuiltProgram();
  // Wavelark.so as the build put it beside wavelark-export.
  static std::string BuiltPlugin();
  static bool PluginBuilt();
  // Copies the plug-in into the folder; returns the --plugin argument for it.
  std::string PrivatePlugin();

  // Runs wavelark-export with these arguments in the folder, with the stop signals at
  // their default actions whatever the test inherited; a run longer than timeoutSeconds
  // is killed and reported as failed.
  ProcessResult Run(const std::vector<std::string>& args, double timeoutSeconds = 120.0,
                    const StartOptions& options = {});

  // Starts it and returns at once; Wait collects it.
  pid_t Start(const std::vector<std::string>& args, const StartOptions& options = {});
  ProcessResult Wait(pid_t pid, double timeoutSeconds = 120.0);

 private:
  ScratchFolder scratch_;
  std::string folder_;
  std::map<pid_t, std::string> logs_;  // the log name of each started run
};

// Waits until the process catches these signals (its /proc status), so that a signal
// sent next meets wavelark-export's own handlers; false when it ended first.
bool WaitForStopHandlers(pid_t pid, std::initializer_list<int> signals = {SIGINT, SIGTERM, SIGHUP});
// Waits until a signal sent to the process is no longer pending: a thread has taken it
// and runs its handler. False when the process ended first.
bool WaitUntilTaken(pid_t pid, int signal);

// The effective user of a child for whom permissions bind: as root, the child becomes
// nobody (65534); as an ordinary user already, nothing changes. HandToChildUser gives
// the folder and everything in it to that user, so that the child can work there.
bool BecomeChildUser();
void HandToChildUser(const std::string& folder);

// Runs a command (for ffmpeg's command-line tool) and tells whether it exited with 0.
bool RunCommand(const std::vector<std::string>& args, std::string* output = nullptr);

// A test that runs wavelark-export skips itself until the plug-in is built.
#define REQUIRE_PLUGIN()             \
  if (!ExportProcess::PluginBuilt()) \
  GTEST_SKIP() << "Wavelark.so is not built yet (looked for " << ExportProcess::BuiltPlugin() << ")"

// The frame count wavelark-export's timeline line states in its output; -1 when none.
int32_t TimelineFrames(const std::string& out);

// The size of a file in bytes, -1 when there is none.
int64_t FileSize(const std::string& path);
// A file's bytes, empty when it cannot be read.
std::string ReadFile(const std::string& path);
