// The stand-in's profile functions on real files, named in the Windows form.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>

#include "platform/testing/fault_control.h"
#include "standin/kernel32.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

// Keeps two spellings of one file: linuxPath for the test's own reads and writes, windowsPath for
// the calls under test.
class ProfileFile : public FreshStateTest {
 protected:
  void SetUp() override {
    // A folder name beyond ASCII shows the UTF-16 to UTF-8 turn of the path.
    folder = scratch.Path() / "設定";
    fs::create_directory(folder);
    SetFile("settings.ini");
  }

  // Sets both spellings together, so they cannot come to name different files. It creates nothing:
  // until Write or a profile call makes the file, it is missing.
  void SetFile(const std::string& name) {
    linuxPath = folder / name;
    windowsPath = standin::FromUtf8(linuxPath.string());
    for (char16_t& unit : windowsPath)
      if (unit == u'/') unit = u'\\';
  }
  void Write(const std::string& bytes) const { std::ofstream(linuxPath, std::ios::binary) << bytes; }
  // Gives a missing file a text of its own, so it cannot be mistaken for an empty one.
  std::string Read() const {
    std::ifstream file(linuxPath, std::ios::binary);
    return file ? std::string(std::istreambuf_iterator<char>(file), {}) : "<missing>";
  }
  // The call returns an unsigned number, so a default of -3 comes back as 4294967293 and the cast
  // makes it -3 again.
  int ReadInt(const char16_t* key, int defaultValue) const {
    return static_cast<int>(GetPrivateProfileIntW(u"Settings", key, defaultValue, windowsPath.c_str()));
  }
  BOOL Set(const char16_t* key, const char16_t* value) const {
    return WritePrivateProfileStringW(u"Settings", key, value, windowsPath.c_str());
  }

  ScratchFolder scratch;
  fs::path folder;
  fs::path linuxPath;
  std::u16string windowsPath;
};

TEST_F(ProfileFile, IntegerReadGivesTheDefaultOnlyForWhatIsMissing) {
  // No file has been written yet. The lines that follow take the other ways to be missing in turn:
  // no section, no key, and a key with nothing after the equals sign. Text that is no number is
  // not missing, so it reads as 0 and not as 80.
  EXPECT_EQ(ReadInt(u"VideoQuality", -3), -3);
  Write("[Other]\r\nVideoQuality=5\r\n");
  EXPECT_EQ(ReadInt(u"VideoQuality", 80), 80);
  Write("[Settings]\r\nVideoQuality=5\r\nEmpty=\r\nText=abc\r\n");
  EXPECT_EQ(ReadInt(u"videoquality", 80), 5);
  EXPECT_EQ(ReadInt(u"Missing", 80), 80);
  EXPECT_EQ(ReadInt(u"Empty", 80), 80);
  EXPECT_EQ(ReadInt(u"Text", 80), 0);
}

// A value is read as far as its section goes, not to the end of the file: a large file
// of other sections costs a look-up nothing. Shown on a pipe whose writer holds it open
// after the section, where a read of the rest would wait until the writer gives up.
TEST_F(ProfileFile, AReadStopsAtTheEndOfItsSection) {
  ASSERT_EQ(mkfifo(linuxPath.c_str(), 0600), 0);
  std::mutex mutex;
  std::condition_variable changed;
  bool lookedUp = false, writerGaveUp = false;
  // Opening a pipe to write waits until a reader opens it, so the writer needs a thread of its own
  // beside the look-up.
  std::thread writer([&] {
    std::ofstream pipe(linuxPath, std::ios::binary);
    // The flush sends the text now; left in the stream's buffer, it would not reach the reader
    // until the pipe closed. The [Other] header is what tells the reader that its section is over.
    pipe << "[Settings]\r\nVideoQuality=42\r\n[Other]\r\n" << std::flush;
    std::unique_lock lock(mutex);
    // The wait gives false if 20 seconds pass with lookedUp still unset. The thread then ends and
    // closes the pipe, so a look-up that reads on gets its end of file and the test fails instead
    // of hanging. Testing lookedUp also covers a notification sent before the wait began.
    writerGaveUp = !changed.wait_for(lock, std::chrono::seconds(20), [&] { return lookedUp; });
  });
  const int quality = ReadInt(u"VideoQuality", 7);
  {
    // Set under the mutex, so the change cannot fall between the writer's test of the flag and its
    // going to sleep, where the notification would be lost.
    std::lock_guard lock(mutex);
    lookedUp = true;
  }
  changed.notify_all();
  // Joined before writerGaveUp is read, since the writer thread sets it.
  writer.join();
  EXPECT_EQ(quality, 42);
  EXPECT_FALSE(writerGaveUp) << "the look-up waited for the rest of the file";
}

TEST_F(ProfileFile, StringReadIsCutToTheBufferAndAlwaysTerminated) {
  Write("[Settings]\r\nName=abcdefgh\r\nEmpty=\r\n");
  char16_t buffer[16];
  // Fills the whole buffer with marks first, so a terminator the call did not write cannot be
  // there by chance. The count is the index of that terminator and does not include it.
  const auto read = [&](const char16_t* key, const char16_t* defaultText, DWORD size) {
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    const DWORD count = GetPrivateProfileStringW(u"Settings", key, defaultText, buffer, size, windowsPath.c_str());
    EXPECT_EQ(buffer[count], u'\0');
    return std::make_pair(count, std::u16string(buffer));
  };
  EXPECT_EQ(read(u"Name", u"d", 16), std::make_pair(DWORD{8}, std::u16string(u"abcdefgh")));
  // Size 4 leaves room for three characters and the null, so abc comes back with a count of 3.
  // Size 1 has room for the null alone.
  EXPECT_EQ(read(u"Name", u"d", 4), std::make_pair(DWORD{3}, std::u16string(u"abc")));
  EXPECT_EQ(read(u"Name", u"d", 1), std::make_pair(DWORD{0}, std::u16string()));
  // An empty value counts as found here and the default is not used, unlike in the integer read. A
  // default is cut to the buffer as a value is, and a null one reads as empty text.
  EXPECT_EQ(read(u"Empty", u"d", 16), std::make_pair(DWORD{0}, std::u16string()));
  EXPECT_EQ(read(u"Missing", u"100.0", 16), std::make_pair(DWORD{5}, std::u16string(u"100.0")));
  EXPECT_EQ(read(u"Missing", u"100.0", 3), std::make_pair(DWORD{2}, std::u16string(u"10")));
  EXPECT_EQ(read(u"Missing", nullptr, 16), std::make_pair(DWORD{0}, std::u16string()));
  // With size 0 there is no room even for the null, so the buffer must stay untouched.
  buffer[0] = u'#';
  EXPECT_EQ(GetPrivateProfileStringW(u"Settings", u"Name", u"d", buffer, 0, windowsPath.c_str()), 0u);
  EXPECT_EQ(buffer[0], u'#');
}

TEST_F(ProfileFile, WriteCreatesTheFileAndReadsBack) {
  EXPECT_TRUE(Set(u"VideoQuality", u"80"));
  EXPECT_TRUE(Set(u"OutputFPS", u"30"));
  // Matches the first key in spite of its case, so the line is changed in place: it keeps its
  // spelling and its position, and no second line is added.
  EXPECT_TRUE(Set(u"videoquality", u"90"));
  EXPECT_EQ(Read(), "[Settings]\r\nVideoQuality=90\r\nOutputFPS=30\r\n");
  EXPECT_EQ(ReadInt(u"VideoQuality", 0), 90);
}

TEST_F(ProfileFile, WriteReplacesTheFileWholeAndLeavesNoTemporaryBehind) {
  Write("[Settings]\r\nVideoQuality=5\r\n");
  // Permissions a new file would be unlikely to get by default, so the check below shows that the
  // replacement took them over from the old file.
  fs::permissions(linuxPath, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // A second name for the old file: rewriting in place would show through it.
  const fs::path oldName = folder / "old.ini";
  // A hard link leads to the old file itself. If the write puts a new file at the name, old.ini
  // still holds 5 while settings.ini holds 6.
  fs::create_hard_link(linuxPath, oldName);
  EXPECT_TRUE(Set(u"VideoQuality", u"6"));
  EXPECT_EQ(Read(), "[Settings]\r\nVideoQuality=6\r\n");
  std::ifstream old(oldName, std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "[Settings]\r\nVideoQuality=5\r\n");
  EXPECT_EQ(fs::status(linuxPath).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  // The folder must hold these two names and nothing more, which is how a temporary left behind
  // would show.
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"old.ini", "settings.ini"}));
}

TEST_F(ProfileFile, AWriteThatCannotHappenLeavesEverythingAsItWas) {
  Write("[Settings]\r\nVideoQuality=5\r\n");
  control::FailCall("WritePrivateProfileStringW", 1, E_ACCESSDENIED);
  EXPECT_FALSE(Set(u"VideoQuality", u"6"));
  EXPECT_EQ(Read(), "[Settings]\r\nVideoQuality=5\r\n");

  // The write may create a file but not the folder it would lie in.
  SetFile("no such folder/settings.ini");
  EXPECT_FALSE(Set(u"VideoQuality", u"6"));
  EXPECT_FALSE(fs::exists(folder / "no such folder"));

  // Something that is there but cannot be read as a file is never replaced.
  SetFile("a folder.ini");
  fs::create_directory(linuxPath);
  std::ofstream(linuxPath / "inside") << "kept";
  EXPECT_FALSE(Set(u"VideoQuality", u"6"));
  EXPECT_TRUE(fs::exists(linuxPath / "inside"));
  // A folder at the name gives the integer read its default, as a missing file does.
  EXPECT_EQ(ReadInt(u"VideoQuality", 42), 42);
}

TEST_F(ProfileFile, AnInjectedReadFailureReadsAsAnUnreadableFile) {
  Write("[Settings]\r\nVideoQuality=5\r\nName=text\r\n");
  // One failure is set for each of the two functions. The first read of each gets its default
  // although the file holds a value, and the last read, with the failure used up, finds the 5.
  control::FailCall("GetPrivateProfileIntW", 1, E_FAIL);
  control::FailCall("GetPrivateProfileStringW", 1, E_FAIL);
  EXPECT_EQ(ReadInt(u"VideoQuality", 80), 80);
  char16_t buffer[8];
  EXPECT_EQ(GetPrivateProfileStringW(u"Settings", u"Name", u"dflt", buffer, 8, windowsPath.c_str()), 4u);
  EXPECT_EQ(std::u16string(buffer), u"dflt");
  EXPECT_EQ(ReadInt(u"VideoQuality", 80), 5);
}

TEST_F(ProfileFile, EveryCallIsTracedWithItsArguments) {
  control::StartTrace();
  ReadInt(u"VideoQuality", 80);
  Set(u"OutputFPS", u"30");
  // The trace holds the path as the caller passed it, with backslashes, in UTF-8. The section, key
  // and value or default stand before it in argument order, and the lines follow the order of the
  // calls.
  const std::string file = standin::ToUtf8(windowsPath);
  EXPECT_EQ(control::TakeTrace(), (std::vector<std::string>{
                                      "GetPrivateProfileIntW(Settings,VideoQuality,80," + file + ")",
                                      "WritePrivateProfileStringW(Settings,OutputFPS,30," + file + ")",
                                  }));
}

}  // namespace
