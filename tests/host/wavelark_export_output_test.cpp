// What wavelark-export does with the user's files at the output path: an earlier file.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"

namespace {

namespace fs = std::filesystem;

#define REQUIRE_PLUGIN()                                                                              \
  if (!ExportProcess::PluginBuilt())                                                                  \
  GTEST_SKIP() << "Wavelark.so is not built yet (looked for " << ExportProcess::BuiltPlugin() << ")"

const char kEarlier[] = "the user's earlier file\n";

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

std::vector<std::string> Tiny(const std::string& plugin, const std::string& output) {
  return {"--plugin", plugin, "--size", "64x64", "--frames", "3", "-o", output};
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(WavelarkExportOutput, AnEarlierFileIsReplacedOnlyWhenTheUserSaidSo) {
  REQUIRE_PLUGIN();
  struct Case {
    std::vector<std::string> flags;
    int exitCode;
    const char* said;  // in the one line of a refusal
  };
  const Case cases[] = {
      {{}, 2, "exists; pass -y to replace it"},  // no terminal to ask on
      {{"-n"}, 2, "exists; not replaced (-n)"},
      {{"--no-overwrite"}, 2, "exists; not replaced (-n)"},
      {{"-y"}, 0, nullptr},
      {{"--overwrite"}, 0, nullptr},
  };
  ExportProcess run("overwrite");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("clip.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.flags.empty() ? "no flag" : c.flags[0]);
    std::ofstream(output, std::ios::binary) << kEarlier;
    ProcessResult r = run.Run(With(Tiny(plugin, output), c.flags));
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    if (c.said != nullptr) {
      EXPECT_TRUE(ReadFile(output) == kEarlier) << "the earlier file changed";
      EXPECT_NE(r.err.find(c.said), std::string::npos) << r.err;
      EXPECT_EQ(Lines(r.err), 1u) << r.err;
    } else {
      DecodedMedia media = DecodeMedia(output);
      ASSERT_TRUE(media.ok) << media.error;
      EXPECT_EQ(media.frameTimes.size(), 3u);
    }
  }
  fs::remove(output);
  EXPECT_EQ(run.Run(With(Tiny(plugin, output), {"-n"})).exitCode, 0) << "-n with nothing to keep exports";
}

// Once the question stands on the terminal, sends the answer, or the signal when there is
// no answer; collects what the program wrote there.
std::string AnswerOnTerminal(int terminal, pid_t pid, const char* answer, int signal) {
  std::string seen;
  char chunk[256];
  bool answered = false;
  for (;;) {
    const ssize_t n = read(terminal, chunk, sizeof chunk);
    if (n <= 0) break;  // EIO: the program has gone
    seen.append(chunk, static_cast<size_t>(n));
    if (answered || seen.find("overwrite? [y/N] ") == std::string::npos) continue;
    answered = true;
    if (answer != nullptr)
      EXPECT_EQ(write(terminal, answer, std::strlen(answer)), static_cast<ssize_t>(std::strlen(answer)));
    else
      EXPECT_EQ(kill(pid, signal), 0);
  }
  close(terminal);
  return seen;
}

TEST(WavelarkExportOutput, OnATerminalTheUserIsAskedAndOnlyYesReplaces) {
  REQUIRE_PLUGIN();
  struct Case {
    const char* answer;  // null: the terminal is closed instead (SIGHUP)
    int exitCode;
  };
  const Case cases[] = {{"y\n", 0}, {"YES\n", 0}, {"n\n", 2}, {"\n", 2}, {"maybe\n", 2}, {nullptr, 129}};
  ExportProcess run("overwrite-asked");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("clip.mp4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer != nullptr ? c.answer : "SIGHUP");
    std::ofstream(output, std::ios::binary) << kEarlier;
    int terminal = -1;
    StartOptions options;
    options.terminal = &terminal;
    pid_t pid = run.Start(Tiny(plugin, output), options);
    ASSERT_GT(pid, 0);
    std::string seen = AnswerOnTerminal(terminal, pid, c.answer, SIGHUP);
    ProcessResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, c.exitCode) << seen;
    EXPECT_NE(seen.find(output + " exists; overwrite? [y/N]"), std::string::npos) << seen;
    if (c.exitCode == 0) {
      EXPECT_TRUE(DecodeMedia(output).ok);
      continue;
    }
    EXPECT_TRUE(ReadFile(output) == kEarlier) << "the earlier file changed";
    EXPECT_NE(seen.find(c.answer != nullptr ? "exists; not replaced"
                                            : "stopped by SIGHUP (the terminal was closed) before the export began"),
              std::string::npos)
        << seen;
  }
}

}  // namespace
