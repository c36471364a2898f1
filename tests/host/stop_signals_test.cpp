#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "host/run/stop_signals.h"
#include "tests/support/scratch_folder.h"

namespace {

const char kWhileWriting[] = "the target is as it was";
const char kOnceReplaced[] = "the finished file took its place";

// The third signal names what is at the target at that moment: the plug-in may have put
// the finished file in place just before it, while the export had not yet returned.
TEST(StopSignals, TheThirdSignalSaysWhetherTheTargetWasReplaced) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  const ScratchFolder folder("stop-signals");
  const std::string target = (folder.Path() / "out.mp4").string();
  struct Case {
    const char* name;
    bool before;   // a file at the target when the words are set
    bool replace;  // another file put in its place afterwards
    const char* said;
  };
  const Case cases[] = {
      {"earlier file untouched", true, false, kWhileWriting},
      {"nothing there yet", false, false, kWhileWriting},
      {"earlier file replaced", true, true, kOnceReplaced},
      {"new file where there was none", false, true, kOnceReplaced},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(target);
    if (c.before) std::ofstream(target) << "earlier export\n";
    EXPECT_EXIT(
        {
          InstallStopSignals();
          SetLastWords(std::string(kWhileWriting) + "\n", target, std::string(kOnceReplaced) + "\n");
          if (c.replace) {
            const std::string finished = target + ".finished";
            std::ofstream(finished) << "finished export, longer\n";
            std::rename(finished.c_str(), target.c_str());
          }
          for (int signal : {SIGINT, SIGHUP, SIGTERM}) raise(signal);
          std::_Exit(0);
        },
        ::testing::KilledBySignal(SIGTERM), c.said);
  }
}

}  // namespace
