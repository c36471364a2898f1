// The stand-in's file operations under Win32's contracts: a move never replaces without
// being asked, never replaces a read-only file or one a writer holds, renames links
// instead of following them, and syncs the folder when asked to write through.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/testing/fault_control.h"
#include "platform/testing/writer_personality.h"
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

  static HANDLE Open(const fs::path& path, DWORD access, DWORD share) {
    return CreateFileW(Wide(path).c_str(), access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  }

  ScratchFolder scratch;
  fs::path folder;
};

// Share modes as Win32 has them, whichever open comes first: a second open is refused
// when it asks for access the first does not share, or shares less than the first has;
// an open that shares nothing is refused while any other is open. A removal or a rename
// goes through an open that shares delete, and the open still reads the file.
TEST_F(Kernel32Files, CreateFileWKeepsShareModesAmongAllOpens) {
  const fs::path file = folder / "clip.partial.mp4";
  Store(file, "written");
  constexpr DWORD kRead = GENERIC_READ, kWrite = GENERIC_WRITE, kReadDelete = FILE_SHARE_READ | FILE_SHARE_DELETE;
  struct Case {
    const char* what;
    DWORD firstAccess, firstShare, secondAccess, secondShare;
    bool allowed;
  };
  for (const Case& c :
       {Case{"two readers sharing reads", kRead, FILE_SHARE_READ, kRead, FILE_SHARE_READ, true},
        Case{"alone, then a reader", kRead, 0, kRead, FILE_SHARE_READ, false},
        Case{"a writer sharing read and delete, then alone", kWrite, kReadDelete, kRead, 0, false},
        Case{"a writer sharing read and delete, then a reader", kWrite, kReadDelete, kRead,
             FILE_SHARE_READ | FILE_SHARE_WRITE, true},
        Case{"a writer, then a reader not sharing writes", kWrite, kReadDelete, kRead, FILE_SHARE_READ, false},
        Case{"two writers", kWrite, kReadDelete, kWrite, kReadDelete, false},
        Case{"a reader, then a writer it does not share with", kRead, FILE_SHARE_READ, kWrite, FILE_SHARE_READ,
             false}}) {
    SCOPED_TRACE(c.what);
    const HANDLE first = Open(file, c.firstAccess, c.firstShare);
    ASSERT_NE(first, INVALID_HANDLE_VALUE);
    SetLastError(ERROR_SUCCESS);
    const HANDLE second = Open(file, c.secondAccess, c.secondShare);
    EXPECT_EQ(second != INVALID_HANDLE_VALUE, c.allowed);
    if (second != INVALID_HANDLE_VALUE)
      CloseHandle(second);
    else
      EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
    CloseHandle(first);
  }
  const HANDLE writer = Open(file, kWrite | kRead, kReadDelete);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  EXPECT_EQ(Move(file, folder / "aside.mp4", 0), DWORD(ERROR_SUCCESS));
  char bytes[16] = {};
  DWORD read = 0;
  EXPECT_TRUE(ReadFile(writer, bytes, sizeof bytes, &read, nullptr));
  EXPECT_EQ(std::string(bytes, read), "written");
  EXPECT_TRUE(DeleteFileW(Wide(folder / "aside.mp4").c_str()));
  CloseHandle(writer);
}

// Under the Windows personality a path past MAX_PATH - 1 units is refused by each call
// that takes one, unless it carries `\\?\`; under the FFmpeg one Linux takes it.
TEST_F(Kernel32Files, PathsPastMaxPathAreRefusedUnderWindowsOnly) {
  fs::path file = folder;
  while (file.string().size() < 180) file /= std::string(40, 'd');
  fs::create_directories(file);
  file /= std::string(264 - file.string().size() - 5, 'n') + ".mp4";  // 264 in all
  Store(file, "long");
  const std::u16string prefixed = u"\\\\?\\" + Wide(file);
  for (const auto personality : {standin::WriterPersonality::kFfmpeg, standin::WriterPersonality::kWindows}) {
    control::SetWriterPersonality(personality);
    const bool windows = personality == standin::WriterPersonality::kWindows;
    WIN32_FILE_ATTRIBUTE_DATA data{};
    EXPECT_EQ(GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data), windows ? FALSE : TRUE);
    if (windows) {
      EXPECT_EQ(GetLastError(), DWORD(ERROR_FILENAME_EXCED_RANGE));
    }
    const HANDLE opened = Open(file, GENERIC_READ, 0);
    EXPECT_EQ(opened == INVALID_HANDLE_VALUE, windows);
    if (opened != INVALID_HANDLE_VALUE) CloseHandle(opened);
    EXPECT_EQ(Move(file, file.string() + ".mp4", 0),
              windows ? DWORD(ERROR_FILENAME_EXCED_RANGE) : DWORD(ERROR_SUCCESS));
    if (!windows) {
      EXPECT_EQ(Move(file.string() + ".mp4", file, 0), DWORD(ERROR_SUCCESS));
    }
    EXPECT_TRUE(GetFileAttributesExW(prefixed.c_str(), GetFileExInfoStandard, &data));
  }
  control::ResetWriterPersonality();
}

TEST_F(Kernel32Files, MoveFileExWKeepsWhatItMayNotReplace) {
  const fs::path from = folder / "clip.partial.mp4", to = folder / "clip.mp4";
  struct Case {
    const char* what;
    bool targetThere;
    bool readOnly;
    bool held;  // open without sharing delete: the source, or with a target, the target
    DWORD flags;
    DWORD error;
  };
  constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
  for (const Case& c : {Case{"onto a free name", false, false, false, 0, ERROR_SUCCESS},
                        Case{"replacing", true, false, false, kReplace, ERROR_SUCCESS},
                        Case{"onto a file, not asked to replace", true, false, false, 0, ERROR_ALREADY_EXISTS},
                        Case{"onto a read-only file", true, true, false, kReplace, ERROR_ACCESS_DENIED},
                        Case{"onto a file a writer holds", true, false, true, kReplace, ERROR_ACCESS_DENIED},
                        Case{"a file a writer holds", false, false, true, 0, ERROR_SHARING_VIOLATION},
                        Case{"an unknown flag", false, false, false, MOVEFILE_COPY_ALLOWED, ERROR_INVALID_PARAMETER}}) {
    SCOPED_TRACE(c.what);
    fs::remove(to);
    Store(from, "finished");
    if (c.targetThere) Store(to, "earlier");
    if (c.readOnly) fs::permissions(to, fs::perms::owner_read);
    const HANDLE held = c.held ? Open(c.targetThere ? to : from, GENERIC_READ, FILE_SHARE_READ) : INVALID_HANDLE_VALUE;
    if (c.held) {
      ASSERT_NE(held, INVALID_HANDLE_VALUE);
    }
    EXPECT_EQ(Move(from, to, c.flags), c.error);
    if (c.held) CloseHandle(held);
    if (c.readOnly) fs::permissions(to, fs::perms::owner_read | fs::perms::owner_write);
    const bool moved = c.error == ERROR_SUCCESS;
    EXPECT_EQ(fs::exists(from), !moved);
    if (moved || c.targetThere) {
      EXPECT_EQ(Contents(to), moved ? "finished" : "earlier");
    }
  }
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
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_NORMAL));
  fs::permissions(file, fs::perms::owner_read);
  ASSERT_TRUE(GetFileAttributesExW(Wide(file).c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.dwFileAttributes, DWORD(FILE_ATTRIBUTE_READONLY));
  EXPECT_FALSE(DeleteFileW(Wide(file).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ACCESS_DENIED));
  fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
  const HANDLE held = Open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_NE(held, INVALID_HANDLE_VALUE);
  EXPECT_FALSE(DeleteFileW(Wide(file).c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_SHARING_VIOLATION));
  CloseHandle(held);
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
