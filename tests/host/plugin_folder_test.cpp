/*
 * Checks where the per-user plug-in folder lies, how the link in it to the installed library is
 * made and renewed, and what follows from loading through that link. The first tests call
 * UserPluginFolder and LinkUserPlugin directly on scratch folders. The later ones load a copy of
 * the built plug-in through the link, and run a copy of the built program with a home it cannot
 * write to.
 */
#include "host/loading/plugin_folder.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "host/loading/plugin_library.h"
#include "standin/utf16_conversion.h"
#include "tests/host/export_process.h"

namespace fs = std::filesystem;

namespace {

// Reads the path stored in the link itself, so it also works for a link whose target does not
// exist. Anything that is no link gives an empty string, which never equals an installed path.
std::string Target(const fs::path& link) { return fs::is_symlink(link) ? fs::read_symlink(link).string() : ""; }

// An XDG_DATA_HOME that is unset, empty or relative gives way to HOME. With no absolute HOME
// either, the answer is an empty path instead of one under the current folder.
TEST(PluginFolder, FollowsXdgDataHomeAndFallsBackToHome) {
  struct Case {
    const char* xdg;
    const char* home;
    const char* folder;
  };
  const Case cases[] = {
      {"/data/u", "/home/u", "/data/u/wavelark"},
      {nullptr, "/home/u", "/home/u/.local/share/wavelark"},
      {"", "/home/u", "/home/u/.local/share/wavelark"},
      // A relative XDG_DATA_HOME is to be ignored, not taken against the current folder.
      {"data", "/home/u", "/home/u/.local/share/wavelark"},
      {nullptr, nullptr, ""},
      {nullptr, "home/u", ""},
  };
  for (const Case& c : cases)
    EXPECT_EQ(UserPluginFolder(c.xdg, c.home), c.folder)
        << (c.xdg ? c.xdg : "(unset)") << " " << (c.home ? c.home : "(unset)");
}

TEST(PluginFolder, MakesPrivateFoldersAndALinkThatLaterRunsKeepOrRepoint) {
  ExportProcess scratch("plugin-folder-link");
  const std::string installed = scratch.Path("installed/Wavelark.so");
  fs::create_directories(scratch.Path("installed"));
  std::ofstream(installed) << "library";
  const std::string folder = scratch.Path("home/.local/share/wavelark");

  std::string link, error;
  ASSERT_TRUE(LinkUserPlugin(folder, installed, &link, &error)) << error;
  EXPECT_EQ(link, folder + "/Wavelark.so");
  EXPECT_EQ(Target(link), installed);
  // None of these levels existed before the call, so their modes are the ones LinkUserPlugin gave
  // them.
  for (const std::string& made : {scratch.Path("home/.local"), scratch.Path("home/.local/share"), folder}) {
    struct stat info {};
    ASSERT_EQ(stat(made.c_str(), &info), 0) << made;
    EXPECT_EQ(info.st_mode & 0777, 0700u) << made;
  }

  // A second run finds the right link already there, and has to succeed and leave it pointing to
  // the same library.
  std::string again;
  ASSERT_TRUE(LinkUserPlugin(folder, installed, &again, &error)) << error;
  EXPECT_EQ(Target(again), installed);

  // An install moved elsewhere, or removed: the old link is replaced, nothing is left beside.
  fs::remove(link);
  // The folder "gone" is never made, so this link dangles. A check that follows links would report
  // that nothing is there, though the name is taken.
  fs::create_symlink(scratch.Path("gone/Wavelark.so"), link);
  ASSERT_TRUE(LinkUserPlugin(folder, installed, &again, &error)) << error;
  EXPECT_EQ(Target(again), installed);
  // The iterator leaves out "." and "..", so a count of 1 means the link alone, with no temporary
  // or backup name.
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

TEST(PluginFolder, LeavesAFileThatIsNoLinkAloneAndSaysWhy) {
  ExportProcess scratch("plugin-folder-refusals");
  const std::string installed = scratch.Path("Wavelark-installed.so");
  std::ofstream(installed) << "library";

  const std::string own = scratch.Path("own");
  fs::create_directories(own);
  std::ofstream(own + "/Wavelark.so") << "the user's own build";
  std::string link, error;
  EXPECT_FALSE(LinkUserPlugin(own, installed, &link, &error));
  EXPECT_NE(error.find("is not a link"), std::string::npos) << error;
  EXPECT_NE(error.find("--plugin"), std::string::npos) << error;
  std::ifstream kept(own + "/Wavelark.so");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "the user's own build");

  // A plain file stands where a parent folder is needed, so the folder cannot be made. The error
  // is cleared first, so that the text of the earlier refusal cannot satisfy the check.
  std::ofstream(scratch.Path("file")) << "";
  error.clear();
  EXPECT_FALSE(LinkUserPlugin(scratch.Path("file/wavelark"), installed, &link, &error));
  EXPECT_NE(error.find(scratch.Path("file/wavelark")), std::string::npos) << error;
}

// The point of the link: the plug-in takes the folder it was loaded by as its own, so its
// settings are the ones in the user's folder, not beside the installed library.
TEST(PluginFolder, ThePluginLoadedThroughTheLinkReadsTheUsersSettings) {
  REQUIRE_PLUGIN();
  ExportProcess scratch("plugin-folder-load");
  const std::string installed = scratch.Path("lib/wavelark/Wavelark.so");
  fs::create_directories(scratch.Path("lib/wavelark"));
  // A real copy, because this test puts its own settings file beside the library. The two files
  // differ in VideoQuality, 11 here and 55 in the user's folder, so the value read back tells
  // which one was used. Neither sets the audio bitrate, so the 128kbps is the default.
  fs::copy_file(ExportProcess::BuiltPlugin(), installed);
  std::ofstream(scratch.Path("lib/wavelark/Wavelark.ini")) << "[Settings]\nVideoQuality=11\n";
  const std::string folder = scratch.Path("user/wavelark");
  fs::create_directories(folder);
  std::ofstream(folder + "/Wavelark.ini") << "[Settings]\nVideoQuality=55\n";

  std::string link, error;
  ASSERT_TRUE(LinkUserPlugin(folder, installed, &link, &error)) << error;
  PluginLibrary plugin;
  ASSERT_TRUE(LoadPlugin(link, &plugin, &error)) << error;
  EXPECT_EQ(standin::ToUtf8(plugin.table->describeSettings()), "画質:55 音声:128kbps");
}

// Installed, a run that stores nothing needs no writable home: with no plug-in folder to
// be had it loads the installed library with the defaults through a private folder, and
// says so once. A --set, which must be stored, is refused naming the folder.
TEST(PluginFolder, AnExportThatStoresNothingNeedsNoWritableHome) {
  REQUIRE_PLUGIN();
  ExportProcess run("service-account");
  fs::create_directories(run.Path("bin"));
  fs::copy_file(ExportProcess::BuiltProgram(), run.Path("bin/wavelark-export"));
  // Program and plug-in are laid out relative to each other as in an installation, since none of
  // the runs below passes --plugin.
  const fs::path installed = fs::path(run.Path("bin")) / WAVELARK_PLUGIN_FROM_BINDIR / "Wavelark.so";
  fs::create_directories(installed.parent_path());
  fs::copy_file(ExportProcess::BuiltPlugin(), installed);
  fs::create_directories(run.Path("home"));
  fs::create_directories(run.Path("tmp"));
  HandToChildUser(run.folder());
  // Mode 0555 lets the home be entered and listed, but no .local can be made in it. Such a mode
  // does not hold back root.
  chmod(run.Path("home").c_str(), 0555);
  StartOptions options;
  options.program = run.Path("bin/wavelark-export");
  // With XDG_DATA_HOME unset the plug-in folder falls back to HOME, the read-only one. TMPDIR
  // points into the scratch folder, so what the program leaves there can be checked.
  options.setup = [&run] {
    unsetenv("XDG_DATA_HOME");
    unsetenv("XDG_RUNTIME_DIR");
    return setenv("HOME", run.Path("home").c_str(), 1) == 0 && setenv("TMPDIR", run.Path("tmp").c_str(), 1) == 0 &&
           BecomeChildUser();
  };
  const std::vector<std::string> tiny = {"--size", "64x64", "--frames", "3", "-o", run.Path("w.mp4")};
  // Both forms store nothing, so both have to export with the same default settings, whether or
  // not --defaults says so.
  for (const bool defaults : {true, false}) {
    SCOPED_TRACE(defaults ? "--defaults" : "no --defaults");
    std::vector<std::string> args = tiny;
    if (defaults) args.push_back("--defaults");
    args.push_back("-y");
    const ProcessResult r = run.Run(args, 120.0, options);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("settings  画質:80 音声:128kbps\n"), std::string::npos) << r.out;
    const std::string said = "cannot make the plug-in folder " + run.Path("home") + "/.local: Permission denied";
    EXPECT_NE(r.err.find(said), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("stores nothing, so it loads the plug-in with its default settings through a private "
                         "folder under " +
                         run.Path("tmp")),
              std::string::npos)
        << r.err;
    // The first and the last place of the message are the same only if it occurs once.
    EXPECT_EQ(r.err.find(said), r.err.rfind(said)) << "said once: " << r.err;
    EXPECT_TRUE(fs::is_empty(run.Path("tmp"))) << "the private folder is gone";
  }
  // The same command with a value to store has to end with 2, where the runs above ended with 0.
  std::vector<std::string> stored = tiny;
  stored.insert(stored.end(), {"-y", "--set", "AudioBitrate=192"});
  const ProcessResult refused = run.Run(stored, 120.0, options);
  EXPECT_EQ(refused.exitCode, 2);
  EXPECT_NE(refused.err.find("cannot make the plug-in folder"), std::string::npos) << refused.err;
  chmod(run.Path("home").c_str(), 0755);
}

}  // namespace
