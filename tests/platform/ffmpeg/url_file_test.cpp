// The file at a writer's URL, where the writer's own tests do not reach it cheaply: a
// held file is refused before anything in it changes, a read-only one is refused and
// kept, a file made here goes again only while it is still the one at the name, only a
// finishing file no writer holds is cleared away, and a writer killed while it writes
// the finished copy leaves the file at the URL as it was.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "platform/linux/ffmpeg/file_errors.h"
#include "platform/linux/ffmpeg/url_file.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/trace_capture.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;
using standin::UrlFile;

// The names in a folder, sorted.
std::vector<std::string> EntriesOf(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Store(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class UrlFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    control::ResetControls();
    control::TakeTraceLines();
  }
  void TearDown() override { control::ResetControls(); }

  ScratchFolder folder{"url_file_test"};
};

// Whether one writer empties its file at once and shares it for reading and deleting (as
// Windows does) or empties it only at Begin and keeps it to itself, a second writer of the
// same name, of either kind, is refused before it changes a byte of the first's.
TEST_F(UrlFileTest, ASecondOpenOfAHeldFileIsRefusedBeforeItChangesAnything) {
  for (const bool windows : {true, false})
    for (const bool secondWindows : {true, false}) {
      SCOPED_TRACE(std::string(windows ? "shared" : "alone") + " first, " + (secondWindows ? "shared" : "alone"));
      const std::string path = (folder.Path() / "held.mp4").string();
      std::unique_ptr<UrlFile> first;
      ASSERT_EQ(UrlFile::Open(path, windows, windows, &first), S_OK);
      ASSERT_EQ(first->Begin(), S_OK);
      ASSERT_EQ(::pwrite(first->Descriptor(), "fragments", 9, 0), 9);
      std::unique_ptr<UrlFile> second;
      EXPECT_EQ(UrlFile::Open(path, secondWindows, secondWindows, &second), standin::kSharingViolation);
      EXPECT_EQ(second, nullptr);
      EXPECT_EQ(Contents(path), "fragments");
    }
}

// A file this process may not write is refused, even to root, which could write it: the
// platform keeps a read-only file. It is not emptied, and one line says why.
TEST_F(UrlFileTest, AReadOnlyFileIsRefusedAndKept) {
  const std::string path = (folder.Path() / "read-only.mp4").string();
  Store(path, "the user's own");
  fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  for (const bool emptyNow : {true, false}) {
    SCOPED_TRACE(emptyNow ? "emptied at once" : "emptied at Begin");
    std::unique_ptr<UrlFile> file;
    EXPECT_EQ(UrlFile::Open(path, emptyNow, false, &file), E_ACCESSDENIED);
    EXPECT_EQ(file, nullptr);
    EXPECT_EQ(control::TakeTraceLines(),
              std::vector<std::string>{"MFCreateSinkWriterFromURL: cannot write " + path + ": permission denied"});
    EXPECT_EQ(Contents(path), "the user's own");
  }
}

// A named pipe at the name is no file to write: refused before it is opened (which would
// wait for a reader), and left where it is.
TEST_F(UrlFileTest, ANamedPipeIsRefusedAndLeft) {
  const std::string path = (folder.Path() / "pipe.mp4").string();
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  std::unique_ptr<UrlFile> file;
  EXPECT_EQ(UrlFile::Open(path, true, true, &file), E_ACCESSDENIED);
  EXPECT_EQ(control::TakeTraceLines(),
            std::vector<std::string>{"MFCreateSinkWriterFromURL: cannot write " + path +
                                     ": it is not a plain file (a named pipe, a device or a socket)"});
  EXPECT_EQ(fs::symlink_status(path).type(), fs::file_type::fifo);
}

// A file made here and given up before Begin goes again, so the URL is as it was; not
// once it was begun, and never when the name has since come to lead to another file.
TEST_F(UrlFileTest, AFileMadeHereGoesAgainOnlyWhileItIsStillTheOneAtTheName) {
  struct Case {
    const char* what;
    bool begun;
    bool replacedAtTheName;
    bool remains;
  };
  for (const Case& c : {Case{"never begun", false, false, false}, Case{"begun", true, false, true},
                        Case{"never begun, another file put at the name", false, true, true}}) {
    SCOPED_TRACE(c.what);
    const std::string path = (folder.Path() / "made.mp4").string();
    fs::remove(path);
    std::unique_ptr<UrlFile> file;
    ASSERT_EQ(UrlFile::Open(path, false, false, &file), S_OK);
    if (c.begun) {
      ASSERT_EQ(file->Begin(), S_OK);
    }
    if (c.replacedAtTheName) {
      Store((folder.Path() / "other.mp4").string(), "another program's");
      fs::rename((folder.Path() / "other.mp4").string(), path);
    }
    file.reset();
    EXPECT_EQ(fs::exists(path), c.remains);
    if (c.replacedAtTheName) {
      EXPECT_EQ(Contents(path), "another program's");
    }
  }
}

// Opening clears away what a killed writer left under one of the file's finishing names,
// and nothing else: not a finishing file a live writer holds, not another file's, not a
// link there or what it points to, not a pipe (which must not even hold the open up), and
// not a user's file whose name only begins like one.
TEST_F(UrlFileTest, OnlyAFinishingFileNoWriterHoldsIsClearedAway) {
  enum class Kind { kFile, kHeldFile, kLink, kPipe };
  struct Entry {
    const char* name;
    Kind kind;
    bool cleared;
  };
  const Entry entries[] = {
      {".clip.mp4.finish-4242-1a", Kind::kFile, true},      {".clip.mp4.finish-4243-2b", Kind::kHeldFile, false},
      {".clip.mp4.finish-4244-3c", Kind::kLink, false},     {".clip.mp4.finish-4245-4d", Kind::kPipe, false},
      {".other.mp4.finish-4246-5e", Kind::kFile, false},    {".clip.mp4.finish-my-notes.txt", Kind::kFile, false},
      {".clip.mp4.finish-4247-6f.txt", Kind::kFile, false}, {".clip.mp4.finish-4248-", Kind::kFile, false},
      {".clip.mp4.finish--7a", Kind::kFile, false}};
  Store((folder.Path() / "elsewhere.mp4").string(), "what the link points to");
  int held = -1;
  for (const Entry& entry : entries) {
    const std::string path = (folder.Path() / entry.name).string();
    switch (entry.kind) {
      case Kind::kFile:
        Store(path, "left by a killed writer");
        break;
      case Kind::kHeldFile:
        Store(path, "a live writer's copy");
        held = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_EQ(::flock(held, LOCK_EX | LOCK_NB), 0);
        break;
      case Kind::kLink:
        fs::create_symlink((folder.Path() / "elsewhere.mp4").string(), path);
        break;
      case Kind::kPipe:
        ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        break;
    }
  }
  std::unique_ptr<UrlFile> file;
  ASSERT_EQ(UrlFile::Open((folder.Path() / "clip.mp4").string(), false, false, &file), S_OK);
  for (const Entry& entry : entries) {
    SCOPED_TRACE(entry.name);
    EXPECT_EQ(fs::exists(fs::symlink_status((folder.Path() / entry.name).string())), !entry.cleared);
  }
  EXPECT_EQ(Contents((folder.Path() / "elsewhere.mp4").string()), "what the link points to");
  ::close(held);
}

// Killed while the finished copy is written, unnamed or (where the system cannot name an
// unnamed file) under a finishing name: the file at the URL stays byte for byte what was
// written, and the next writer of the name finds nothing else beside it.
TEST_F(UrlFileTest, AKillWhileTheCopyIsWrittenLeavesTheFileAsItWas) {
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed copy" : "named copy");
    const std::string path = (folder.Path() / "clip.mp4").string();
    fs::remove(path);
    std::fflush(nullptr);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      if (!unnamed) control::FailCall("SinkWriter::UnnamedFile", 0, E_FAIL);
      std::unique_ptr<UrlFile> file;
      if (UrlFile::Open(path, false, false, &file) != S_OK || file->Begin() != S_OK ||
          ::pwrite(file->Descriptor(), "whole fragments", 15, 0) != 15 || ::fdatasync(file->Descriptor()) != 0)
        ::_exit(1);
      file->Replace([](int fd) {
        if (::pwrite(fd, "half a co", 9, 0) == 9 && ::fdatasync(fd) == 0) ::raise(SIGKILL);
        return E_FAIL;
      });
      ::_exit(2);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
    EXPECT_EQ(Contents(path), "whole fragments");
    EXPECT_EQ(EntriesOf(folder.Path()).size(), unnamed ? 1u : 2u) << "a named copy is left beside the file";
    std::unique_ptr<UrlFile> next;
    ASSERT_EQ(UrlFile::Open(path, false, false, &next), S_OK);
    EXPECT_EQ(EntriesOf(folder.Path()), std::vector<std::string>{"clip.mp4"});
    EXPECT_EQ(Contents(path), "whole fragments");
  }
}

}  // namespace
