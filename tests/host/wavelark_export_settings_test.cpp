// wavelark-export and the plug-in's settings file: --set from runs at the same time,
// settings that cannot be stored, and --defaults.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "host/report/export_report.h"
#include "tests/host/export_process.h"

namespace {

namespace fs = std::filesystem;

const char kStored[] = "[Settings]\r\nVideoQuality=33\r\nAudioBitrate=160\r\n";

std::vector<std::string> Tiny(const std::string& plugin, const std::string& output) {
  return {"--plugin", plugin, "--size", "64x64", "--frames", "3", "-o", output};
}

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct OwnSettings {
  int quality;
  int audioKbps;
};

// Runs that start together in one plug-in folder, each with its own --set values. The
// plug-in reads its file once, at load: each run's summary line and each file's sound
// bitrate show whether it loaded its own values or the other's.
TEST(WavelarkExportSettings, ConcurrentSetRunsInOneFolderEachExportWithTheirOwnValues) {
  REQUIRE_PLUGIN();
  constexpr int kPairs = 30;
  const OwnSettings pair[2] = {{30, 96}, {90, 192}};
  ExportProcess run("concurrent-set");
  const std::string plugin = run.PrivatePlugin();
  int mixed = 0;
  for (int round = 0; round < kPairs; ++round) {
    pid_t pids[2];
    std::string outputs[2];
    for (int i = 0; i < 2; ++i) {
      outputs[i] = run.Path("run" + std::to_string(i) + ".mp4");
      StartOptions options;
      options.logName = "run" + std::to_string(i);
      pids[i] =
          run.Start(With(Tiny(plugin, outputs[i]), {"-y", "--set", "VideoQuality=" + std::to_string(pair[i].quality),
                                                    "--set", "AudioBitrate=" + std::to_string(pair[i].audioKbps)}),
                    options);
    }
    for (int i = 0; i < 2; ++i) {
      SCOPED_TRACE("round " + std::to_string(round) + ", run " + std::to_string(i));
      ProcessResult r = run.Wait(pids[i]);
      ASSERT_EQ(r.exitCode, 0) << r.err;
      const std::string summary =
          "settings  画質:" + std::to_string(pair[i].quality) + " 音声:" + std::to_string(pair[i].audioKbps) + "kbps\n";
      ExportReport report;
      std::string error;
      ASSERT_TRUE(ReadExportReport(outputs[i], &report, &error)) << error;
      const bool own =
          r.out.find(summary) != std::string::npos && std::abs(report.audio.bitrate - pair[i].audioKbps * 1000) < 16000;
      EXPECT_TRUE(own) << r.out << "audio bitrate " << report.audio.bitrate;
      mixed += own ? 0 : 1;
    }
  }
  std::printf("concurrent --set: %d of %d runs used values not their own\n", mixed, 2 * kPairs);
}

// As root the runs become an ordinary user, for whom permissions bind.
// A run suspended while it holds the plug-in folder's settings holds up every other run
// there: the waiting one says, after a second, for whom it waits and that it is
// suspended, and goes on once it has ended.
TEST(WavelarkExportSettings, ARunWaitingForASuspendedOneSaysForWhom) {
  REQUIRE_PLUGIN();
  ExportProcess run("suspended-holder");
  const std::string plugin = run.PrivatePlugin();
  std::fflush(nullptr);
  const pid_t holder = fork();
  ASSERT_GE(holder, 0);
  if (holder == 0) {
    const int folder = open(run.folder().c_str(), O_RDONLY | O_DIRECTORY);
    if (folder < 0 || flock(folder, LOCK_EX) != 0) _exit(1);
    raise(SIGSTOP);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(holder, &status, WUNTRACED), holder);
  ASSERT_TRUE(WIFSTOPPED(status));
  const pid_t waiting = run.Start(With(Tiny(plugin, "waited.mp4"), {"--set", "VideoQuality=50"}));
  const std::string said = "wavelark-export: waiting for the export in process " + std::to_string(holder);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadFile(run.Path("stderr.txt")).find(said) == std::string::npos &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(holder, SIGKILL);
  waitpid(holder, &status, 0);
  ProcessResult r = run.Wait(waiting);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  const size_t at = r.err.find(said);
  ASSERT_NE(at, std::string::npos) << r.err;
  const std::string line = r.err.substr(at, r.err.find('\n', at) - at);
  EXPECT_NE(line.find("which holds the settings in " + run.folder() +
                      "; it is suspended: resume it (fg, or kill -CONT " + std::to_string(holder) + ") or end it"),
            std::string::npos)
      << line;
}

TEST(WavelarkExportSettings, SettingsThatCannotBeStoredAreRefusedNamingFileAndReason) {
  REQUIRE_PLUGIN();
  struct Case {
    const char* name;
    mode_t fileMode;
    mode_t folderMode;
    const char* reason;
  };
  const Case cases[] = {
      {"read-only file", 0444, 0755, "the file is read-only"},
      {"read-only folder", 0644, 0555, "permission denied: the folder "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ExportProcess run("settings-read-only");
    const std::string folder = run.Path("plugin");
    fs::create_directory(folder);
    const std::string plugin = folder + "/Wavelark.so";
    fs::copy_file(ExportProcess::BuiltPlugin(), plugin);
    const std::string ini = folder + "/Wavelark.ini";
    std::ofstream(ini, std::ios::binary) << kStored;
    HandToChildUser(run.folder());
    chmod(ini.c_str(), c.fileMode);
    chmod(folder.c_str(), c.folderMode);
    StartOptions options;
    options.setup = BecomeChildUser;
    const std::string output = run.Path("out.mp4");

    ProcessResult refused = run.Run(With(Tiny(plugin, output), {"--set", "VideoQuality=50"}), 120.0, options);
    EXPECT_EQ(refused.exitCode, 2) << refused.err;
    EXPECT_NE(refused.err.find("wavelark-export: cannot write the settings file " + ini + ": " + c.reason),
              std::string::npos)
        << refused.err;
    EXPECT_TRUE(ReadFile(ini) == kStored) << ReadFile(ini);
    EXPECT_FALSE(fs::exists(output)) << "no export with values other than those asked for";

    // Without --set the stored values are read and used.
    ProcessResult exported = run.Run(Tiny(plugin, output), 120.0, options);
    EXPECT_EQ(exported.exitCode, 0) << exported.err;
    EXPECT_NE(exported.out.find("settings  画質:33 音声:160kbps"), std::string::npos) << exported.out;
    chmod(folder.c_str(), 0755);
  }
}

TEST(WavelarkExportSettings, DefaultsLeaveTheStoredSettingsUnreadAndUnchanged) {
  REQUIRE_PLUGIN();
  ExportProcess run("defaults");
  const std::string plugin = run.PrivatePlugin();
  const std::string ini = run.Path("Wavelark.ini");
  std::ofstream(ini, std::ios::binary) << kStored;
  const std::string temporary = run.Path("tmp");
  fs::create_directory(temporary);
  StartOptions options;
  options.setup = [&] { return setenv("TMPDIR", temporary.c_str(), 1) == 0; };
  ProcessResult r = run.Run(With(Tiny(plugin, run.Path("out.mp4")), {"--defaults"}), 120.0, options);
  EXPECT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("plug-in   " + plugin + "\n"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("settings  画質:80 音声:128kbps\n"), std::string::npos) << r.out;
  EXPECT_TRUE(ReadFile(ini) == kStored) << ReadFile(ini);
  EXPECT_TRUE(fs::is_empty(temporary)) << "the private folder for the link is gone";
}

// One command after another on one plug-in folder, as a person would type them. Each
// row: the exit code, a line the run must print, and whether the stored file is still
// the one the row began with.
TEST(WavelarkExportSettings, PerRunOptionsStoringAndShowingTheSettings) {
  REQUIRE_PLUGIN();
  ExportProcess run("per-run");
  const std::string plugin = run.PrivatePlugin();
  const std::string ini = run.Path("Wavelark.ini");
  std::ofstream(ini, std::ios::binary) << kStored;
  const std::string clip = run.Path("clip.mp4");
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* line;  // on standard output, or on standard error when it begins "wavelark-export:"
    bool storedKept;
  };
  const Case cases[] = {
      {With(Tiny(plugin, clip), {"--quality", "40", "--audio-bitrate", "96"}), 0, "settings  画質:40 音声:96kbps\n",
       true},
      // A per-run option overrides what it names; the rest is the stored settings' (音声:160).
      {With(Tiny(plugin, run.Path("sized.mp4")), {"--target-size", "3", "--fps", "12"}), 0,
       "settings  目標:3MB 音声:160kbps FPS:12\n", true},
      {With(Tiny(plugin, run.Path("defaults.mp4")), {"--defaults", "--quality", "90"}), 0,
       "settings  画質:90 音声:128kbps\n", true},
      {{"--plugin", plugin, "--show-settings"}, 0, "  VideoQuality   33      video quality, 1 to 100\n", true},
      {{"--plugin", plugin, "--show-settings"}, 0, "summary        画質:33 音声:160kbps\n", true},
      {{"--plugin", plugin, "--set", "UseTargetSize=1"}, 0, "summary        目標:100MB 音声:160kbps\n", false},
      {{"--plugin", plugin, "--set", "VideoQuality=70"},
       0,
       "wavelark-export: warning: VideoQuality=70 is stored but has no effect in target-size mode "
       "(UseTargetSize=1), the mode in force\n",
       false},
      {With(Tiny(plugin, run.Path("quiet.mp4")), {"-q"}), 0, "", true},
      {{"--plugin", plugin, "-i", clip, "-o", run.Path("verbose.mp4"), "-v"},
       0,
       "stream    1 audio aac (LC) 48000 Hz, 2 channels\n",
       true},
      {With(Tiny(plugin, run.Path("built-in.mp4")), {"-v"}), 0,
       "writer    H.264 64x64 at 30/1 fps, 3 frames, 50000 kbit/s; AAC 48000 Hz, 2 channels, 160 kbit/s\n", true},
      // With --set the run's own values lie over the stored ones, which --set changed.
      {With(Tiny(plugin, run.Path("stored-too.mp4")), {"--set", "AudioBitrate=192", "--quality", "35"}), 0,
       "settings  画質:35 音声:192kbps\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string before = ReadFile(ini);
    ProcessResult r = run.Run(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    const std::string line = c.line;
    if (line.empty()) {
      EXPECT_EQ(r.out + r.err, "");
    } else {
      const std::string& printed = line.rfind("wavelark-export:", 0) == 0 ? r.err : r.out;
      EXPECT_NE(printed.find(line), std::string::npos) << printed;
    }
    EXPECT_EQ(ReadFile(ini) == before, c.storedKept) << ReadFile(ini);
  }
  EXPECT_FALSE(fs::exists(run.Path("wavelark-out.mp4"))) << "storing and showing settings exports nothing";
}

// The plug-in's Japanese summary gets its English words beside it unless the locale is
// Japanese.
TEST(WavelarkExportSettings, TheSummaryIsSaidInEnglishOutsideAJapaneseLocale) {
  REQUIRE_PLUGIN();
  ExportProcess run("english-summary");
  const std::string plugin = run.PrivatePlugin();
  std::ofstream(run.Path("Wavelark.ini"), std::ios::binary) << kStored;
  const std::string english =
      "settings  目標:3MB 音声:160kbps FPS:12\n          target size 3 MB, sound 160 kbit/s, 12 fps\n";
  struct Case {
    const char* all;
    const char* lang;
    bool saidInEnglish;
  };
  for (const Case& c : {Case{"C.UTF-8", "ja_JP.UTF-8", true}, Case{"", "en_GB.UTF-8", true},
                        Case{"ja_JP.UTF-8", "C", false}, Case{"", "ja_JP.UTF-8", false}}) {
    SCOPED_TRACE(std::string(c.all) + " " + c.lang);
    StartOptions options;
    options.setup = [&c] {
      unsetenv("LC_MESSAGES");
      return setenv("LC_ALL", c.all, 1) == 0 && setenv("LANG", c.lang, 1) == 0;
    };
    const ProcessResult r =
        run.Run(With(Tiny(plugin, run.Path("sized.mp4")), {"-y", "--target-size", "3", "--fps", "12"}), 120.0, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out.find(english) != std::string::npos, c.saidInEnglish) << r.out;
    EXPECT_NE(r.out.find("settings  目標:3MB 音声:160kbps FPS:12\n"), std::string::npos) << r.out;
  }
}

}  // namespace
