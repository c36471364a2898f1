// What the package makes from the built program: the bash completion, which completes
// the option table's values, and the manual page, one example a paragraph.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/host/export_process.h"

namespace {

// Makes the completion script from the built program, then asks it for completions the way bash
// does. The offers are compared whole and in order, so a new option or value that matches one of
// these words changes the expected text.
TEST(ProgramDocuments, CompletionOffersTheOptionTablesValues) {
  ExportProcess run("completion");
  const std::string script = run.Path("wavelark-export.bash");
  std::string log;
  ASSERT_TRUE(RunCommand(
      {"bash", WAVELARK_SOURCE_DIR "/packaging/bash_completion.sh", ExportProcess::BuiltProgram(), script}, &log))
      << log;
  std::ofstream(run.Path("holiday.mkv")) << "";
  struct Case {
    std::vector<std::string> words;  // after the program's name; the last is being completed
    std::string offered;
  };
  const Case cases[] = {
      {{"--set", ""}, "VideoQuality= AudioBitrate= UseTargetSize= TargetSizeMB= UseCustomFPS= OutputFPS="},
      {{"--set", "Audio"}, "AudioBitrate="},
      {{"--audio-bitrate", ""}, "96 128 160 192 256 320"},
      {{"--size", "hd"}, "hd480 hd720 hd1080"},
      {{"--rate", "29"}, "29.97"},
      {{"-i", run.Path("holi")}, run.Path("holiday.mkv")},
      {{"-o", run.Path("holi")}, run.Path("holiday.mkv")},
      {{"--qu"}, "--quality --quiet"},
  };
  for (const Case& c : cases) {
    std::string words = "wavelark-export";
    // The quotes keep an empty last word as an element of its own; without them it would vanish
    // from the array. A word must not contain a single quote.
    for (const std::string& word : c.words) words += " '" + word + "'";
    SCOPED_TRACE(words);
    std::string offered;
    // Word 0 is the program's name, so the number of words after it is also the index of the last
    // one: 2 for --set and an empty word. Element [*] joins the offers with spaces.
    ASSERT_TRUE(RunCommand({"bash", "-c",
                            "source '" + script + "'; COMP_WORDS=(" + words + "); COMP_CWORD=" +
                                std::to_string(c.words.size()) + "; _wavelark_export; echo \"${COMPREPLY[*]}\""},
                           &offered))
        << offered;
    EXPECT_EQ(offered, c.offered + "\n");
  }
}

TEST(ProgramDocuments, TheManualPageKeepsEachExampleAParagraph) {
  std::string manual;
  ASSERT_TRUE(
      RunCommand({"help2man", "--no-info", "--section=1", "--name", "export", ExportProcess::BuiltProgram()}, &manual))
      << manual;
  const size_t start = manual.find(".SH EXAMPLES\n");
  ASSERT_NE(start, std::string::npos) << manual;
  std::istringstream lines(manual.substr(start, manual.find("\n.PP", start) - start));
  int paragraphs = 0, commands = 0;
  for (std::string line; std::getline(lines, line);) {
    // Each .TP opens a paragraph. At the third one, two commands must have gone by; more or fewer
    // means that examples were merged or that a paragraph has none.
    if (line == ".TP") {
      ++paragraphs;
      EXPECT_EQ(commands, paragraphs - 1) << "two examples in one paragraph";
    }
    // In the page's source the hyphen is written as \-, so the plain program name would not match.
    if (line.rfind("wavelark\\-export", 0) == 0) ++commands;
  }
  // The check inside the loop cannot see the last paragraph, so the totals cover it. Both numbers
  // change with the program's list of examples.
  EXPECT_EQ(paragraphs, 7);
  EXPECT_EQ(commands, 7);
}

}  // namespace
