// The README's "In short" commands, run as written, one after another in one folder, on
// a phone clip of our own: each ends with 0, and none meets a file an earlier one wrote.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/export_process.h"

namespace {

// The commands of the section's first sh block that run wavelark-export, each split into
// its words, without the comment after it.
std::vector<std::vector<std::string>> InShortCommands(const std::string& readme) {
  const size_t section = readme.find("\n## In short\n");
  const size_t block = readme.find("```sh\n", section);
  const size_t end = readme.find("```", block + 6);
  std::istringstream lines(readme.substr(block + 6, end - block - 6));
  std::vector<std::vector<std::string>> commands;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line.substr(0, line.find('#')));
    std::vector<std::string> command;
    for (std::string word; words >> word;) command.push_back(word);
    if (!command.empty() && command[0] == "wavelark-export") commands.push_back(command);
  }
  return commands;
}

TEST(ReadmeInShort, EachCommandRunsAsWrittenInOneFolder) {
  REQUIRE_PLUGIN();
  const std::vector<std::vector<std::string>> commands = InShortCommands(ReadFile(WAVELARK_SOURCE_DIR "/README.md"));
  ASSERT_GE(commands.size(), 7u);
  ExportProcess run("in-short");
  // The settings go to a copy of the plug-in, so the build's own stay as they are.
  const std::string plugin = run.PrivatePlugin();
  std::string log;
  ASSERT_TRUE(RunCommand({"ffmpeg",
                          "-v",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          "testsrc=size=360x640:rate=30",
                          "-f",
                          "lavfi",
                          "-i",
                          "sine=sample_rate=48000",
                          "-ac",
                          "2",
                          "-t",
                          "16",
                          "-c:v",
                          "libx264",
                          "-c:a",
                          "aac",
                          "-metadata:s:v",
                          "rotate=0",
                          run.Path("phone.mp4")},
                         &log))
      << log;
  for (const std::vector<std::string>& command : commands) {
    std::vector<std::string> args = {"--plugin", plugin};
    args.insert(args.end(), command.begin() + 1, command.end());
    std::string shown;
    for (const std::string& word : command) shown += word + " ";
    SCOPED_TRACE(shown);
    const ProcessResult r = run.Run(args);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
  }
}

}  // namespace
