// The stand-in's file operations under Win32's contracts: a move never replaces without
// being asked, never replaces a read-only file or one a writer holds, renames links
// instead of following them, and syncs the folder when asked to write through.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/fault_control.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/scratch_folder.h"
#include "win32.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, the same as an
// empty file, so the tests store text that is not empty and check existence apart.
std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces whatever the file held. The stream is a temporary and closes at the end of the
// statement, so the bytes are in the file before the next call looks at it.
void Store(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Turns the encoding and keeps the forward slashes, so these tests hand the calls Linux paths in
// UTF-16.
std::u16string Wide(const fs::path& path) { return standin::FromUtf8(path.string()); }

class Kernel32Files : public FreshStateTest {
 protected:
  void SetUp() override { folder = scratch.Path(); }

  // The move's result and, when it failed, its last error.
  DWORD Move(const fs::path& from, const fs::path& to, DWORD flags) {
    // Cleared first, so an error left by an earlier call cannot pass for this one's. A move that
    // fails without setting a code then comes back as ERROR_SUCCESS, which the rows that expect a
    // failure would catch.
    SetLastError(ERROR_SUCCESS);
    return MoveFileExW(Wide(from).c_str(), Wide(to).c_str(), flags) ? ERROR_SUCCESS : GetLastError();
  }

  ScratchFolder scratch;
  fs::path folder;
};

// Each round sets up the source and, where asked, the target, makes one move and compares the
// error. It then checks that a refused move left both files as they were.
TEST_F(Kernel32Files, MoveFileExWKeepsWhatItMayNotReplace) {
  const fs::path from = folder / "clip.partial.mp4", to = folder / "clip.mp4";
  struct Case {
    const char* what;
    bool targetThere;
    bool readOnly;
    bool held;  // by a writer's flock: the source, or with a target, the target
    DWORD flags;
    DWORD error;
  };
  // Replacing rows also ask for write-through, so both flags have to be accepted together.
  constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  // The code tells which side was held: a held target is an access denial, a held source a sharing
  // violation. With a target there but no replace flag, the name counts as taken, whatever the
  // state of the file.
  for (const Case& c : {Case{"onto a free name", false, false, false, 0, ERROR_SUCCESS},
                        Case{"replacing", true, false, false, kReplace, ERROR_SUCCESS},
                        Case{"onto a file, not asked to replace", true, false, false, 0, ERROR_ALREADY_EXISTS},
                        Case{"onto a read-only file", true, true, false, kReplace, ERROR_ACCESS_DENIED},
                        Case{"onto a file a writer holds", true, false, true, kReplace, ERROR_ACCESS_DENIED},
                        Case{"a file a writer holds", false, false, true, 0, ERROR_SHARING_VIOLATION},
                        Case{"an unknown flag", false, false, false, MOVEFILE_COPY_ALLOWED, ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(c.what);
    // Clears the target of the round before, since a row with targetThere false needs a free name.
    // Removing a name that is not there is no error. The source needs no such step, as Store
    // overwrites one that a refused move left.
    fs::remove(to);
    Store(from, "finished");
    if (c.targetThere) Store(to, "earlier");
    if (c.readOnly) fs::permissions(to, fs::perms::owner_read);
    // A flock belongs to the open file description, not to the process, so this descriptor can
    // stand for another writer although the move runs in the same process. Opening for reading is
    // enough to take an exclusive lock.
    const int held = c.held ? ::open((c.targetThere ? to : from).c_str(), O_RDONLY) : -1;
    if (held >= 0) {
      ASSERT_EQ(::flock(held, LOCK_EX), 0);
    }
    EXPECT_EQ(Move(from, to, c.flags), c.error);
    // Closing the last descriptor drops the lock, so it does not reach into the next round.
    if (held >= 0) ::close(held);
    if (c.readOnly) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    const bool moved = c.error == ERROR_SUCCESS;
    EXPECT_EQ(fs::exists(from), !moved);
    // A refused move onto a free name leaves no target to read, so that case is passed over here.
    if (moved || c.targetThere) {
      EXPECT_EQ(Contents(to), moved ? "finished" : "earlier");
    }
  }
  // Two kinds of missing: no source in a folder that exists is a file not found, while a target
  // whose folder does not exist is a path not found.
  EXPECT_EQ(Move(folder / "missing.mp4", to, 0), DWORD(ERROR_FILE_NOT_FOUND));
  Store(from, "finished");
  EXPECT_EQ(Move(from, folder / "no" / "clip.mp4", 0), DWORD(ERROR_PATH_NOT_FOUND));
}

// A symbolic link at the name moves as a link; what it points to stays where it is.
TEST_F(Kernel32Files, MoveFileExWRenamesALinkWithoutFollowingIt) {
  Store(folder / "elsewhere.mp4", "the link's target");
  fs::create_symlink(folder / "elsewhere.mp4", folder / "clip.partial.mp4");
  // A move that followed the link would carry elsewhere.mp4 itself to the new name, and both
  // checks below would fail.
  EXPECT_EQ(Move(folder / "clip.partial.mp4", folder / "clip.partial-1.mp4", 0), DWORD(ERROR_SUCCESS));
  EXPECT_TRUE(fs::is_symlink(folder / "clip.partial-1.mp4"));
  EXPECT_EQ(Contents(folder / "elsewhere.mp4"), "the link's target");
}

// Write-through syncs the folder that holds the new name, once; a plain move does not.
TEST_F(Kernel32Files, WriteThroughSyncsTheFolder) {
  // Both rounds may replace, because the second finds the b.mp4 that the first one made.
  for (const DWORD flags :
       {DWORD(MOVEFILE_REPLACE_EXISTING), DWORD(MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)}) {
    // Sets the call counts back to zero, so the second round's expected 1 is its own and not a
    // running total.
    control::ResetControls();
    Store(folder / "a.mp4", "a");
    EXPECT_EQ(Move(folder / "a.mp4", folder / "b.mp4", flags), DWORD(ERROR_SUCCESS));
    EXPECT_EQ(control::CallCount("MoveFileExW::FolderSync"), (flags & MOVEFILE_WRITE_THROUGH) ? 1 : 0);
  }
}

TEST_F(Kernel32Files, DeleteFileWAndGetFileAttributesExW) {
  const fs::path file = folder / "clip.partial.mp4";
  Store(file, "12345");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  ASSERT_TRUE(GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.nFileSizeLow, 5u);
  // The attributes are compared whole: a plain file has NORMAL alone, and a read-only one has
  // READONLY in its place, not both.
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
  fs::permissions(file, fs::perms::owner_read);
  ASSERT_TRUE(GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_READONLY));
  // Linux decides an unlink by the folder's permissions, not the file's, so this refusal has to
  // come from the call's own check.
  EXPECT_FALSE(DeleteFileW(Wide(file).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  // Made writable again first, so that the next refusal can come only from the lock.
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const int held = ::open(file.c_str(), O_RDONLY);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  EXPECT_FALSE(DeleteFileW(Wide(file).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  ::close(held);
  // The same call now succeeds, with the lock gone and nothing else changed.
  EXPECT_TRUE(DeleteFileW(Wide(file).c_str()));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(DeleteFileW(Wide(file).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
  EXPECT_FALSE(GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_FILE_NOT_FOUND));
}

// Each passes the gate under its published name, so a test can fail it; the failure's
// Win32 code is the last error.
TEST_F(Kernel32Files, EachCallPassesTheGate) {
  Store(folder / "a.mp4", "a");
  WIN32_FILE_ATTRIBUTE_DATA data{};
  for (const char* operation : {"MoveFileExW", "DeleteFileW", "GetFileAttributesExW"}) {
    SCOPED_TRACE(operation);
    // The low 16 bits of this HRESULT carry the Win32 code: 0x20 is 32, which is the
    // ERROR_SHARING_VIOLATION expected below.
    control::FailCall(operation, 1, static_cast<HRESULT>(0x80070020));
    const std::u16string a = Wide(folder / "a.mp4"), b = Wide(folder / "b.mp4");
    const std::string name = operation;
    const BOOL done = name == "MoveFileExW"   ? MoveFileExW(a.c_str(), b.c_str(), 0)
                      : name == "DeleteFileW" ? DeleteFileW(a.c_str())
                                              : GetFileAttributesExW(a.c_str(), GetFileExInfoStandard, &data);
    EXPECT_FALSE(done);
    EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    // Shows that the injected failure struck before the work: neither the move nor the deletion
    // touched the file, so the next round still finds it.
    EXPECT_EQ(Contents(folder / "a.mp4"), "a");
  }
}

}  // namespace
