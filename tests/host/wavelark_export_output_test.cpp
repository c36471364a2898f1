// What wavelark-export does with the user's files at the output path: an earlier file,
// another export writing the same path, and exports that fail on the way.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "encoder/temporary_name.h"
#include "host/report/output_target.h"
#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"
#include "tests/support/private_mount.h"

namespace {

namespace fs = std::filesystem;

const char kEarlier[] = "the user's earlier file\n";

std::vector<std::string> Tiny(const std::string& plugin, const std::string& output) {
  return {"--plugin", plugin, "--size", "64x64", "--frames", "3", "-o", output};
}

std::vector<std::string> Long(const std::string& plugin, const std::string& output) {
  return {"--plugin", plugin, "--size", "640x360", "--seconds", "600", "-o", output};
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

void WaitUntilWritten(const std::string& output, int64_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::max(FileSize(output), FileSize(PartialPathFor(output))) < bytes &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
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
  // An input that cannot be read is said first: no word about the output stands before it.
  const std::string text = run.Path("notes.mp4");
  std::ofstream(text) << "not a video\n";
  const ProcessResult unreadable = run.Run({"--plugin", plugin, "-i", text, "-o", output});
  EXPECT_EQ(unreadable.exitCode, 2);
  EXPECT_NE(unreadable.err.find("notes.mp4"), std::string::npos) << unreadable.err;
  EXPECT_EQ(unreadable.err.find("exists"), std::string::npos) << unreadable.err;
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

// An input the export would overwrite before it has been read: the output itself, or the
// partial file of the output (what a stopped export left, re-exported to its own name).
TEST(WavelarkExportOutput, AnInputTheExportWouldOverwriteIsRefused) {
  REQUIRE_PLUGIN();
  ExportProcess run("input-overwritten");
  const std::string plugin = run.PrivatePlugin();
  const std::string source = run.Path("clip.partial.mp4");
  ASSERT_EQ(run.Run(With(Tiny(plugin, source), {"-y"})).exitCode, 0);
  const std::string bytes = ReadFile(source);
  for (const std::string& output : {source, run.Path("clip.mp4")}) {
    SCOPED_TRACE(output);
    ProcessResult r = run.Run({"--plugin", plugin, "--input", source, "-o", output, "-y"});
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
    EXPECT_TRUE(ReadFile(source) == bytes) << "the input changed";
  }
}

// The first export holds the writer's lock on the partial file; the second is refused
// before it loads anything, and the first goes on to a whole file.
TEST(WavelarkExportOutput, ASecondExportToTheSamePathIsRefusedNamingTheFirst) {
  REQUIRE_PLUGIN();
  ExportProcess run("same-path");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("shared.mp4");
  StartOptions first;
  first.logName = "first";
  pid_t pid = run.Start(Long(plugin, output), first);
  WaitUntilWritten(output, 100000);
  ProcessResult second = run.Run(With(Tiny(plugin, output), {"-y"}));
  EXPECT_EQ(second.exitCode, 1) << second.err;
  EXPECT_NE(
      second.err.find("another export (wavelark-export, process " + std::to_string(pid) + ") is writing " + output),
      std::string::npos)
      << second.err;
  EXPECT_EQ(Lines(second.err), 1u) << second.err;
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ProcessResult r = run.Wait(pid);
  EXPECT_EQ(r.exitCode, 130) << r.err;
  DecodedMedia media = DecodeMedia(output);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_GT(media.frameTimes.size(), 3u) << "the file is the first export's";
}

// The output folder removed, or renamed, while the export runs: the line says so, and a
// renamed folder keeps what was written, which plays.
TEST(WavelarkExportOutput, TheOutputFolderRemovedOrRenamedMidExportIsNamed) {
  REQUIRE_PLUGIN();
  for (const bool renamed : {false, true}) {
    SCOPED_TRACE(renamed ? "renamed" : "removed");
    ExportProcess run(renamed ? "folder-renamed" : "folder-removed");
    const std::string plugin = run.PrivatePlugin();
    const std::string folder = run.Path("gone"), movedTo = run.Path("moved");
    fs::create_directory(folder);
    const std::string output = folder + "/clip.mp4";
    pid_t pid = run.Start(Long(plugin, output));
    WaitUntilWritten(output, 100000);
    if (renamed)
      fs::rename(folder, movedTo);
    else
      fs::remove_all(folder);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    ProcessResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("wavelark-export: the output folder " + folder +
                         " was removed or renamed while the export ran (renamed, it holds what was written as "
                         "clip.partial.mp4); nothing was written to " +
                         output + "\n"),
              std::string::npos)
        << r.err;
    EXPECT_FALSE(fs::exists(folder)) << "the folder is not made again";
    if (renamed) {
      const DecodedMedia media = DecodeMedia(movedTo + "/clip.partial.mp4");
      ASSERT_TRUE(media.ok) << media.error;
      EXPECT_GT(media.frameTimes.size(), 30u);
    }
  }
}

// An export writing under a later temporary name (a named pipe holds the first), also
// one whose names are short ones past Windows' length limit: a second export to the same
// target sees it and is refused, naming it, and a renamed folder's line names the file
// the export wrote, which plays.
TEST(WavelarkExportOutput, AnExportUnderALaterTemporaryNameIsSeenAndNamed) {
  REQUIRE_PLUGIN();
  ExportProcess run("later-name");
  const std::string plugin = run.PrivatePlugin();
  const long longest = pathconf(run.folder().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 12);
  for (const std::string& name : {std::string("t.mp4"), std::string(static_cast<size_t>(longest) - 4, 'n') + ".mp4"}) {
    SCOPED_TRACE(name.size());
    const std::string folder = run.Path("gone-" + std::to_string(name.size()));
    const std::string movedTo = run.Path("moved-" + std::to_string(name.size()));
    fs::create_directory(folder);
    const std::string output = folder + "/" + name;
    const std::string first = temporary_name::SlotNameOf(std::string_view(output), 0);
    const std::string second = temporary_name::SlotNameOf(std::string_view(output), 1);
    ASSERT_EQ(second.find("/~wl") != std::string::npos, name.size() > 5) << second;
    ASSERT_EQ(mkfifo(first.c_str(), 0600), 0);
    const pid_t pid = run.Start(Long(plugin, output));
    WaitUntilWritten(second, 100000);
    const ProcessResult refused = run.Run(With(Tiny(plugin, output), {"-y"}));
    EXPECT_EQ(refused.exitCode, 1) << refused.err;
    EXPECT_NE(refused.err.find("wavelark-export: another export (wavelark-export, process " + std::to_string(pid) +
                               ") is writing " + output + "; wait for it, or choose another name\n"),
              std::string::npos)
        << refused.err;
    fs::rename(folder, movedTo);
    ASSERT_EQ(kill(pid, SIGINT), 0);
    const ProcessResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    const std::string written = second.substr(folder.size() + 1);
    EXPECT_NE(
        r.err.find("(renamed, it holds what was written as " + written + "); nothing was written to " + output + "\n"),
        std::string::npos)
        << r.err;
    EXPECT_GT(DecodeMedia(movedTo + "/" + written).frameTimes.size(), 30u);
  }
}

// A file at the temporary name, a killed export's or the user's own, is kept aside and
// named for what it is; an empty one is taken over without a word.
TEST(WavelarkExportOutput, AFileInTheWayIsKeptAsideAndNamedForWhatItIs) {
  REQUIRE_PLUGIN();
  ExportProcess run("in-the-way");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("clip.mp4"), temporary = run.Path("clip.partial.mp4");
  ASSERT_EQ(run.Run(Tiny(plugin, run.Path("earlier.mp4"))).exitCode, 0);
  struct Case {
    const char* what;
    std::string said;  // empty: nothing said
  };
  const Case cases[] = {
      {"playable", temporary + " was in the way (it plays, 0.1 s); it is kept as " + run.Path("clip.partial-1.mp4")},
      {"broken", temporary + " was in the way (it does not play); it is kept as " + run.Path("clip.partial-2.mp4")},
      {"empty", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) == "playable") fs::copy_file(run.Path("earlier.mp4"), temporary);
    if (std::string(c.what) == "broken") std::ofstream(temporary) << "half a header";
    if (std::string(c.what) == "empty") std::ofstream(temporary).close();
    ProcessResult r = run.Run(With(Tiny(plugin, output), {"-y"}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    if (c.said.empty()) {
      EXPECT_EQ(r.err.find("in the way"), std::string::npos) << r.err;
    } else {
      EXPECT_NE(r.err.find("wavelark-export: " + c.said + "\n"), std::string::npos) << r.err;
    }
  }
  // -q: errors only; the file is kept aside all the same. (The plug-in's own notice, a
  // message box in the editor, is the plug-in's to show.)
  std::ofstream(temporary) << "half a header";
  const ProcessResult quiet = run.Run(With(Tiny(plugin, output), {"-y", "-q"}));
  EXPECT_EQ(quiet.exitCode, 0);
  EXPECT_EQ(quiet.err.find("wavelark-export:"), std::string::npos) << quiet.err;
  EXPECT_TRUE(fs::exists(run.Path("clip.partial-3.mp4")));
  EXPECT_FALSE(fs::exists(run.Path("clip.partial-4.mp4")));
  EXPECT_FALSE(fs::exists(temporary));
}

// A replaced file keeps the permission bits the user gave it, but never the set-user-ID,
// set-group-ID or sticky bits: a video does not run.
TEST(WavelarkExportOutput, AReplacedFileKeepsItsModeButNoSpecialBits) {
  REQUIRE_PLUGIN();
  ExportProcess run("mode");
  const std::string plugin = run.PrivatePlugin();
  struct Case {
    mode_t before, after;
  };
  for (const Case& c : {Case{0600, 0600}, Case{06755, 0755}, Case{01644, 0644}}) {
    SCOPED_TRACE(c.before);
    const std::string output = run.Path("private.mp4");
    std::ofstream(output) << kEarlier;
    ASSERT_EQ(chmod(output.c_str(), c.before), 0);
    ProcessResult r = run.Run(With(Tiny(plugin, output), {"-y"}));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    struct stat info {};
    ASSERT_EQ(stat(output.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, c.after);
    EXPECT_GT(info.st_size, 1000);
  }
}

// Names that would reach the plug-in as another file than the one the user named: a `..`
// after a link is where the link leads, as the kernel (and the input check) resolves it,
// so the input is never written over; a name that is not UTF-8 has no UTF-16 form, and is
// refused before anything is written, naming its bytes, whatever file the look-alike
// name holds.
TEST(WavelarkExportOutput, ANameIsTheFileTheKernelOpensOrIsRefused) {
  REQUIRE_PLUGIN();
  ExportProcess run("hostile-names");
  const std::string plugin = run.PrivatePlugin();
  const std::string input = run.Path("in.mp4");
  ASSERT_EQ(run.Run(Tiny(plugin, input)).exitCode, 0);
  const std::string inputBytes = ReadFile(input);
  fs::create_directories(run.Path("other/sub"));
  fs::create_symlink(run.Path("other/sub"), run.Path("link"));

  ProcessResult r = run.Run({"--plugin", plugin, "--input", input, "-o", run.Path("link/../in.mp4"), "-y"});
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadFile(input) == inputBytes) << "the input changed";
  EXPECT_EQ(DecodeMedia(run.Path("other/in.mp4")).frameTimes.size(), 3u);

  const std::string replacement = run.Path("caf\xef\xbf\xbd.mp4");  // U+FFFD, what the bad byte would become
  std::ofstream(replacement) << kEarlier;
  fs::create_directory(run.Path("d\xe8"));
  struct Case {
    std::string output, shown;
  };
  for (const Case& c : {Case{run.Path("caf\xe8.mp4"), run.Path("caf\\xE8.mp4")},
                        Case{run.Path("d\xe8/x.mp4"), run.Path("d\\xE8/x.mp4")},
                        Case{run.Path("cut\xe3\x81.mp4"), run.Path("cut\\xE3\\x81.mp4")}}) {
    SCOPED_TRACE(c.shown);
    r = run.Run(Tiny(plugin, c.output));
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_NE(r.err.find("wavelark-export: --output " + c.shown + ": the path is not UTF-8 text"), std::string::npos)
        << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
  EXPECT_TRUE(ReadFile(replacement) == kEarlier);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(run.Path("d\xe8"))) left.push_back(entry.path().string());
  EXPECT_TRUE(left.empty());
  EXPECT_FALSE(fs::exists(run.Path("caf\xe8.mp4")));
}

// On a case-sensitive file system clip.mp4 and clip.MP4 are two files: an export to one
// is not refused, or written elsewhere, because another export writes the other.
TEST(WavelarkExportOutput, NamesThatDifferInCaseAreExportedEachOnItsOwn) {
  REQUIRE_PLUGIN();
  ExportProcess run("case");
  const std::string plugin = run.PrivatePlugin();
  const std::string lower = run.Path("clip.mp4"), upper = run.Path("clip.MP4");
  const pid_t first = run.Start(Long(plugin, lower));
  WaitUntilWritten(lower, 1);
  ASSERT_TRUE(ExportWritingTo(lower)) << "the first export never began";
  ProcessResult r = run.Run(Tiny(plugin, upper));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(DecodeMedia(upper).frameTimes.size(), 3u);
  EXPECT_FALSE(fs::exists(run.Path("clip.partial.MP4")));
  EXPECT_TRUE(fs::exists(PartialPathFor(lower)));
  kill(first, SIGKILL);
  run.Wait(first);
}

// What is no plain file at the temporary name (a named pipe) is left as it is, and not
// called a file in the way: the export writes under the next name.
TEST(WavelarkExportOutput, ANamedPipeAtTheTemporaryNameIsLeftAlone) {
  REQUIRE_PLUGIN();
  ExportProcess run("pipe");
  const std::string output = run.Path("clip.mp4"), temporary = run.Path("clip.partial.mp4");
  ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
  ProcessResult r = run.Run(Tiny(run.PrivatePlugin(), output));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.err.find("in the way"), std::string::npos) << r.err;
  EXPECT_EQ(DecodeMedia(output).frameTimes.size(), 3u);
  EXPECT_EQ(fs::symlink_status(temporary).type(), fs::file_type::fifo);
  EXPECT_FALSE(fs::exists(run.Path("clip.partial-1.mp4")));
}

// Every temporary name taken: the plug-in says why in its message, the line points at it,
// and says nothing of files this export did not write.
TEST(WavelarkExportOutput, EveryTemporaryNameTakenIsSaidAndNoFileIsClaimed) {
  REQUIRE_PLUGIN();
  ExportProcess run("names-taken");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("t.mp4");
  ASSERT_EQ(run.Run(Tiny(plugin, run.Path("earlier.mp4"))).exitCode, 0);
  for (int n = 0; n <= temporary_name::kMostSetAside; ++n)
    fs::copy_file(run.Path("earlier.mp4"), temporary_name::SlotNameOf(std::string_view(output), n));
  ProcessResult r = run.Run(Tiny(plugin, output));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("一時ファイルの名前がすべて使われている"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find("wavelark-export: the plug-in could not start the export (its message, if any, is above); nothing "
                 "was written to " +
                 output + "\n"),
      std::string::npos)
      << r.err;
  EXPECT_EQ(r.err.find("the finished export"), std::string::npos) << r.err;
  EXPECT_EQ(r.err.find("in the way"), std::string::npos) << r.err;
}

// -n, or no -y, agreed to replace nothing: a file that appears at the target while the
// export runs is kept, and the line says where the finished export is.
TEST(WavelarkExportOutput, AFileThatAppearsAtTheTargetDuringTheExportIsKept) {
  REQUIRE_PLUGIN();
  ExportProcess run("appeared");
  const std::string output = run.Path("t.mp4");
  const pid_t pid = run.Start(With(Long(run.PrivatePlugin(), output), {"-n"}));
  WaitUntilWritten(output, 100000);
  ASSERT_TRUE(WaitForStopHandlers(pid));
  std::ofstream(output) << kEarlier;
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ProcessResult r = run.Wait(pid);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_TRUE(ReadFile(output) == kEarlier);
  const std::string partial = PartialPathFor(output);
  EXPECT_GT(DecodeMedia(partial).frameTimes.size(), 0u);
  EXPECT_NE(r.err.find("wavelark-export: a file appeared at " + output +
                       " while the export ran, and it is not replaced; the finished export ("),
            std::string::npos)
      << r.err;
  EXPECT_NE(r.err.find(") is in " + partial + "; the file that appeared at " + output + " is kept as it is\n"),
            std::string::npos)
      << r.err;
}

// A target its owner may not write is kept, as the platform keeps one, and named for it
// whoever runs the export: root may write it, but the plug-in still does not replace it.
TEST(WavelarkExportOutput, AReadOnlyTargetIsNamedReadOnlyEvenForRoot) {
  REQUIRE_PLUGIN();
  ExportProcess run("read-only");
  const std::string output = run.Path("t.mp4");
  std::ofstream(output) << kEarlier;
  ASSERT_EQ(chmod(output.c_str(), 0444), 0);
  ProcessResult r = run.Run(With(Tiny(run.PrivatePlugin(), output), {"-y"}));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("wavelark-export: permission denied: " + output +
                       " is read-only; the finished export (0.1 s) "
                       "is in " +
                       PartialPathFor(output) + "; the earlier " + output + " is untouched\n"),
            std::string::npos)
      << r.err;
  EXPECT_TRUE(ReadFile(output) == kEarlier);
}

// A custom rate whose first output frame lies past the timeline's end exports nothing:
// the run says so and fails, and an earlier file stays byte for byte.
TEST(WavelarkExportOutput, AnExportOfNoFrameSaysNothingWasExportedAndKeepsTheEarlierFile) {
  REQUIRE_PLUGIN();
  ExportProcess run("no-frame");
  const std::string plugin = run.PrivatePlugin();
  for (const bool earlier : {true, false}) {
    SCOPED_TRACE(earlier ? "over an earlier file" : "a new name");
    const std::string output = run.Path(earlier ? "kept.mp4" : "new.mp4");
    if (earlier) std::ofstream(output) << kEarlier;
    ProcessResult r = run.Run({"--plugin", plugin, "--size", "320x240", "--frames", "1", "--rate", "30", "-y", "--set",
                               "UseCustomFPS=1", "--set", "OutputFPS=29", "-o", output});
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("wavelark-export: no output frame lies within the timeline at this frame rate; nothing was "
                         "exported; " +
                         (earlier ? output + " is as it was\n" : "nothing was written to " + output + "\n")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(fs::exists(output), earlier);
    EXPECT_EQ(r.out.find("written"), std::string::npos) << r.out;
    if (earlier) {
      std::ifstream in(output);
      EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), kEarlier);
    }
  }
}

// Checks the line after an export that ran out of room: it names the cause, and nothing
// of the export is left, neither at the target nor beside it.
void ExpectNothingLeftAndTheCauseNamed(const ProcessResult& r, const std::string& output, const std::string& cause) {
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_NE(r.err.find("wavelark-export: " + cause + "; nothing was written to " + output + "\n"), std::string::npos)
      << r.err;
  EXPECT_EQ(FileSize(output), -1) << "the target is never a broken file";
  EXPECT_EQ(FileSize(PartialPathFor(output)), -1);
}

TEST(WavelarkExportOutput, AFileSizeLimitEndsTheExportAndSaysSo) {
  REQUIRE_PLUGIN();
  ExportProcess run("size-limit");
  const std::string plugin = run.PrivatePlugin();
  const std::string output = run.Path("limited.mp4");
  constexpr rlim_t kLimit = 400 * 1024;
  StartOptions options;
  options.setup = [] {
    rlimit limit{kLimit, kLimit};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0;
  };
  const std::string cause = "the file reached the size limit of " + std::to_string(kLimit) + " bytes (ulimit -f)";
  for (const bool quiet : {false, true}) {
    SCOPED_TRACE(quiet ? "-q" : "");
    std::vector<std::string> args = Long(plugin, output);
    if (quiet) args.push_back("-q");
    ProcessResult r = run.Run(args, 120.0, options);
    ExpectNothingLeftAndTheCauseNamed(r, output, cause);
    // What the writer said of the failure is no notice: -q shows it too.
    EXPECT_NE(r.err.find("IMFSinkWriter::"), std::string::npos) << r.err;
  }
}

// A real full file system: a small tmpfs in a mount namespace of a child's own, where the
// child runs the export and checks what is left. Its free space is set exactly, with a
// file that fills the rest, so the disk fills at the header, while the fragments are
// written (more room left than the old guess of a full disk after the plug-in removed
// what was written), or during the finish, when the fragments are all there and the
// fast-start copy finds no room. Each time the cause is what the writer met, also under a
// size limit far above the file. Needs root; skipped otherwise.
TEST(WavelarkExportOutput, AFullDiskEndsTheExportAndSaysSoWhereverItFills) {
  REQUIRE_PLUGIN();
  ExportProcess run("disk-full");
  const std::string plugin = run.PrivatePlugin();
  const std::string small = run.Path("small");
  fs::create_directory(small);
  const std::vector<std::string> measured = {"--plugin", plugin, "--size", "320x240", "--seconds", "4", "-y"};
  ASSERT_EQ(run.Run(With(measured, {"-o", run.Path("measure.mp4")})).exitCode, 0);
  const int64_t finished = FileSize(run.Path("measure.mp4"));
  ASSERT_GT(finished, 40000);
  const auto pages = [](int64_t bytes) { return (bytes + 4095) / 4096 * 4096; };
  struct Phase {
    const char* what;
    int64_t size, free;
    std::vector<std::string> args;
    std::string said;  // by the writer, above the line
  };
  const std::string output = small + "/full.mp4";
  const Phase phases[] = {
      {"at the header", 1 << 20, 0, Tiny(plugin, output), "disk full"},
      {"while the fragments are written", 5 << 20, 1100 << 10, Long(plugin, output), "disk full"},
      {"during the finish", pages(4 * finished), pages(finished * 3 / 2), With(measured, {"-o", output}),
       "finishing " + PartialPathFor(output) + " failed: disk full"},
  };
  InPrivateMountNamespace([&] {
    for (const Phase& phase : phases) {
      SCOPED_TRACE(phase.what);
      const std::string options = "size=" + std::to_string(phase.size);
      if (mount("tmpfs", small.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
      std::ofstream(small + "/filler", std::ios::binary) << std::string(size_t(phase.size - phase.free), 'f');
      EXPECT_EQ(FileSize(small + "/filler"), phase.size - phase.free);
      StartOptions limited;
      limited.setup = [] {
        rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
        return setrlimit(RLIMIT_FSIZE, &limit) == 0;
      };
      const ProcessResult r = run.Run(phase.args, 120.0, limited);
      ExpectNothingLeftAndTheCauseNamed(r, output, "the disk is full (" + small + ")");
      EXPECT_NE(r.err.find(phase.said), std::string::npos) << r.err;
      umount(small.c_str());
    }
    // Room, but no inode for the temporary file.
    if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=10m,nr_inodes=1") != 0) return false;
    ExpectNothingLeftAndTheCauseNamed(
        run.Run(Tiny(plugin, output)), output,
        "no new file can be made in " + small + ": the file system has no free inodes, though it has room");
    return true;
  });
}

// A size limit (ulimit -f) far above what was written is not the cause of a failure it had
// no part in: here the temporary file's name is removed while the Windows writer writes
// in place, so its finished file has no name to take the target's.
TEST(WavelarkExportOutput, ASizeLimitIsNamedOnlyWhenTheFileReachedIt) {
  REQUIRE_PLUGIN();
  ExportProcess run("size-limit-innocent");
  const std::string output = run.Path("t.mp4");
  StartOptions options;
  options.setup = [] {
    rlimit limit{rlim_t(1) << 30, rlim_t(1) << 30};
    return setrlimit(RLIMIT_FSIZE, &limit) == 0 && setenv("WAVELARK_PLATFORM", "windows", 1) == 0;
  };
  const pid_t pid = run.Start(Long(run.PrivatePlugin(), output), options);
  WaitUntilWritten(output, 100000);
  ASSERT_TRUE(WaitForStopHandlers(pid));
  ASSERT_EQ(unlink(PartialPathFor(output).c_str()), 0);
  ASSERT_EQ(kill(pid, SIGINT), 0);
  ProcessResult r = run.Wait(pid);
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.find("size limit"), std::string::npos) << r.err;
  EXPECT_NE(r.err.find("wavelark-export: writing " + output + " failed; nothing was written to " + output + "\n"),
            std::string::npos)
      << r.err;
}

// /proc has no blocks at all, so no room to count: a folder there that takes no file is
// not called full, and the line points at the writer's own message above it.
TEST(WavelarkExportOutput, AFolderOfNoFixedSizeIsNotCalledFull) {
  REQUIRE_PLUGIN();
  ExportProcess run("no-fixed-size");
  const std::string output = "/proc/wavelark-" + std::to_string(getpid()) + ".mp4";
  ProcessResult r = run.Run(Tiny(run.PrivatePlugin(), output));
  EXPECT_EQ(r.exitCode, 1) << r.err;
  EXPECT_EQ(r.err.find("the disk is full"), std::string::npos) << r.err;
  EXPECT_NE(
      r.err.find("the plug-in could not start the export (its message, if any, is above); nothing was written to " +
                 output + "\n"),
      std::string::npos)
      << r.err;
}

// A name the file system takes, whose partial file's name it does not: the path is past
// Windows' limit too, so the plug-in writes under its short name, and the export is made.
TEST(WavelarkExportOutput, ANameTooLongForThePartialFileIsWrittenUnderTheShortName) {
  REQUIRE_PLUGIN();
  ExportProcess run("name-too-long");
  const std::string plugin = run.PrivatePlugin();
  const long longest = pathconf(run.folder().c_str(), _PC_NAME_MAX);
  ASSERT_GT(longest, 12);
  const std::string stem(static_cast<size_t>(longest) - 4, 'n');
  const std::string output = run.Path(stem + ".mp4");
  ProcessResult r = run.Run(Tiny(plugin, output));
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(DecodeMedia(output).frameTimes.size(), 3u);
  EXPECT_FALSE(fs::exists(temporary_name::TemporaryNameOf(std::string_view(output))));
}

}  // namespace
