// The real Wavelark.so as the host sees it: loaded with dlopen from a folder of its own
// with a settings file beside it, reached only through its one export.
#include <dlfcn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "abi/host_interface.h"
#include "tests/support/fake_host.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

using pump_test::EventLog;
using pump_test::FakeHost;

// Copies up to the first zero unit, so for a list of zero-separated strings it gives just the one
// that starts at the pointer.
std::u16string TextAt(const WCHAR* text) { return std::u16string(reinterpret_cast<const char16_t*>(text)); }

// Each test loads its own copy of the library, so the settings file beside it belongs to that test
// alone. A non-null handle stands for one open reference, which TearDown closes.
class WavelarkLibrary : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = scratch.Path();
    library = folder / "Wavelark.so";
    std::filesystem::copy_file(WAVELARK_LIBRARY_PATH, library);
  }
  void TearDown() override {
    if (handle) dlclose(handle);
  }

  // Replaces the whole file. The temporary stream closes at the end of the statement, so the text
  // is written out before a following Load.
  void WriteSettings(const std::string& lines) { std::ofstream(folder / "Wavelark.ini") << "[Settings]\r\n" << lines; }

  // Gives null both when the library does not load and when the export is missing. The table
  // belongs to the library, so the pointer must not be used after Unload.
  const OutputPluginTable* Load() {
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) return nullptr;
    const auto get = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable"));
    return get ? get() : nullptr;
  }
  void Unload() {
    ASSERT_EQ(dlclose(handle), 0);
    // Cleared so that TearDown does not close the same handle a second time.
    handle = nullptr;
  }

  ScratchFolder scratch;
  std::filesystem::path folder;
  std::filesystem::path library;
  void* handle = nullptr;
};

TEST(WavelarkLibraryFile, ExportsOnlyTheTableFunction) {
  FILE* pipe = popen("nm -D --defined-only '" WAVELARK_LIBRARY_PATH "'", "r");
  ASSERT_NE(pipe, nullptr);
  std::vector<std::string> names;
  char line[512];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    text.erase(text.find_last_not_of("\r\n") + 1);
    // A line such as "0000000000001139 T GetOutputPluginTable" leaves the part after the last
    // space. Without a space, npos + 1 is 0 and the whole line is kept.
    names.push_back(text.substr(text.find_last_of(' ') + 1));
  }
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(names, std::vector<std::string>{"GetOutputPluginTable"});
  EXPECT_EQ(std::filesystem::path(WAVELARK_LIBRARY_PATH).filename(), "Wavelark.so");
}

TEST_F(WavelarkLibrary, HandsOutOneConstantTable) {
  const OutputPluginTable* table = Load();
  ASSERT_NE(table, nullptr);
  const auto get = reinterpret_cast<GetOutputPluginTableFunction>(dlsym(handle, "GetOutputPluginTable"));
  EXPECT_EQ(get(), table);
  EXPECT_EQ(table->flags, 3);
  EXPECT_EQ(TextAt(table->name), u"Wavelark (by ぽむな/Pomuna)");
  const WCHAR* filter = table->filter;
  EXPECT_EQ(TextAt(filter), u"MP4 ファイル (*.mp4)");
  filter += TextAt(filter).size() + 1;
  EXPECT_EQ(TextAt(filter), u"*.mp4");
  // "*.mp4" has 5 units, so the step of 6 passes its zero and lands on the empty string that ends
  // the list.
  filter += TextAt(filter).size() + 1;
  EXPECT_EQ(TextAt(filter), u"");
  EXPECT_FALSE(TextAt(table->information).empty());
  ASSERT_TRUE(table->runExport && table->showSettings && table->describeSettings);

  // A byte copy of the table catches a change to any field, including a swapped pointer, though
  // not a change in the text a pointer leads to.
  unsigned char before[sizeof(OutputPluginTable)];
  std::memcpy(before, table, sizeof before);
  table->describeSettings();
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 3, 48000, 2);
  const std::string file = (folder / "out.mp4").string();
  // Widens byte by byte, which is right only for an ASCII path. The string must outlive runExport,
  // as savePath merely points into it.
  const std::u16string path(file.begin(), file.end());
  host.job.savePath = reinterpret_cast<const WCHAR*>(path.c_str());
  EXPECT_TRUE(table->runExport(&host.job));
  EXPECT_EQ(get(), table);
  EXPECT_EQ(std::memcmp(before, table, sizeof before), 0);
}

TEST_F(WavelarkLibrary, ReadsItsSettingsOnceAtLoad) {
  WriteSettings("VideoQuality=55\r\n");
  const OutputPluginTable* table = Load();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(TextAt(table->describeSettings()), u"画質:55 音声:128kbps");
  // The new file must not show until a reload: the next summary still says 55, and only the one
  // after Unload and Load says 66 and adds the FPS part.
  WriteSettings("VideoQuality=66\r\nUseCustomFPS=1\r\nOutputFPS=24\r\n");
  EXPECT_EQ(TextAt(table->describeSettings()), u"画質:55 音声:128kbps");
  Unload();
  // The old pointer went with the unloaded library, so the table has to be fetched anew.
  table = Load();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(TextAt(table->describeSettings()), u"画質:66 音声:128kbps FPS:24");
}

TEST_F(WavelarkLibrary, ExportsWithTheSettingsBesideIt) {
  WriteSettings("UseCustomFPS=1\r\nOutputFPS=60\r\n");
  const OutputPluginTable* table = Load();
  ASSERT_NE(table, nullptr);
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 15, 48000, 2);
  const std::string file = (folder / "sixty.mp4").string();
  const std::u16string path(file.begin(), file.end());
  host.job.savePath = reinterpret_cast<const WCHAR*>(path.c_str());
  ASSERT_TRUE(table->runExport(&host.job));
  const mp4_probe::File mp4 = mp4_probe::Probe(file);
  // 15 frames at 30 per second last half a second, which at 60 per second makes 30 output frames.
  EXPECT_EQ(mp4.video.times.size(), 30u);
  EXPECT_NEAR(mp4.video.frameRate, 60.0, 1e-3);
}

// The process ends with the library loaded after an export: the end runs quietly.
TEST_F(WavelarkLibrary, TheProcessEndsCleanlyWithTheLibraryLoaded) {
  // A child process is needed because the end of the process is what is being tested.
  const pid_t child = fork();
  if (child == 0) {
    const OutputPluginTable* table = Load();
    // _Exit skips the exit handlers, and the separate codes 3 and 4 tell a failed load from a
    // failed export.
    if (!table) std::_Exit(3);
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 3, 48000, 2);
    const std::string file = (folder / "child.mp4").string();
    const std::u16string path(file.begin(), file.end());
    host.job.savePath = reinterpret_cast<const WCHAR*>(path.c_str());
    if (!table->runExport(&host.job)) std::_Exit(4);
    // Unlike _Exit, this runs the exit handlers and the library's own end while it is still
    // loaded. The fixture is not torn down in the child, so the folder stays for the parent to
    // probe.
    std::exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // False if a signal ended the child, as a crash during the process end would.
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_GT(mp4_probe::Probe((folder / "child.mp4").string()).video.times.size(), 0u);
}

}  // namespace
