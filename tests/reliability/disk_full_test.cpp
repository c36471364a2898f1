// The disk fills up during an export, or the output folder goes away under it: no
// crash, the result the contracts give (false with the set-up message when not even the
// file's header could be written; once writing began, no message and true only when the
// file was finished), nothing of Media Foundation left, the target untouched, the
// partial file left only when it holds a whole fragment and then playable, and the next
// export in the same process works.
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "encoder/export_messages.h"
#include "encoder/export_run.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/message_box_log.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/private_mount.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

const std::u16string kSetupMessage = export_messages::kSetup;

struct ExportEnd {
  bool result = false;
  bool pumped = false;  // the pump ran: writing had begun
  int samples = 0;      // the samples offered to the writer
  std::vector<control::MessageBoxRecord> boxes;
  reliability::MediaLeftovers left{};
};

// Two seconds of noise at 320x240: about 90 KB of MP4 at the default settings.
ExportEnd ExportTo(const fs::path& file, std::function<void(int32_t)> onProgress = {}) {
  static std::function<void(int32_t)> progress;
  progress = std::move(onProgress);
  pump_test::EventLog log;
  pump_test::FakeHost host(log, 320, 240, 30, 1, 60, 48000, 2);
  // Noise, so the encoder spends the whole bitrate and the file grows steadily.
  host.paint = [](int32_t frame, uint8_t* bytes) {
    uint32_t state = 2463534242u + uint32_t(frame);
    for (size_t k = 0; k < size_t(320) * 240 * 3; ++k) {
      state ^= state << 13;
      state ^= state >> 17;
      state ^= state << 5;
      bytes[k] = uint8_t(state);
    }
  };
  host.job.showProgress = [](int32_t now, int32_t) {
    if (progress) progress(now);
  };
  const std::u16string path = standin::FromUtf8(file.string());
  host.job.savePath = path.c_str();
  control::ResetControls();
  ExportEnd end;
  end.result = RunExport(&host.job);
  end.pumped = control::CallCount("MFCreateMemoryBuffer") > 0;
  end.samples = control::CallCount("IMFSinkWriter::WriteSample");
  end.boxes = control::TakeMessageBoxes();
  end.left = reliability::MediaLeft();
  progress = nullptr;
  return end;
}

// The result follows from how far the export got: a set-up that could not write the
// header says so; once writing began there is no message and the result is whether the
// file was finished.
void ExpectConsistent(const ExportEnd& end, bool fileFinished) {
  EXPECT_EQ(end.left, reliability::MediaLeftovers{}) << reliability::Describe(end.left);
  if (end.pumped) {
    EXPECT_EQ(end.result, fileFinished);
    EXPECT_TRUE(end.boxes.empty());
  } else {
    EXPECT_FALSE(end.result);
    ASSERT_EQ(end.boxes.size(), 1u);
    EXPECT_EQ(end.boxes[0].text, kSetupMessage);
  }
}

fs::path PartialOf(const fs::path& target) { return fs::path(target).replace_extension(".partial.mp4"); }

// Nothing of an export that did not finish reaches its target, and its temporary file
// does not stay beside it.
void ExpectTargetUntouchedAndNothingBeside(const fs::path& target, const std::string& before) {
  if (before.empty())
    EXPECT_FALSE(fs::exists(target));
  else
    EXPECT_EQ(reliability::ReadFile(target), before);
  EXPECT_FALSE(fs::exists(PartialOf(target)));
}

void ExpectAWorkingExport(const fs::path& file) {
  const ExportEnd end = ExportTo(file);
  EXPECT_TRUE(end.result);
  EXPECT_EQ(end.left, reliability::MediaLeftovers{});
  const mp4_probe::File mp4 = mp4_probe::Probe(file.string());
  EXPECT_TRUE(mp4.opened);
  EXPECT_EQ(mp4.video.times.size(), 60u);
}

class DiskFull : public FreshStateTest {
 protected:
  ScratchFolder scratch;
};

// Each size a file may not grow past, from one below the header to well into the
// samples; the process limit stands for a full disk on any file system.
TEST_F(DiskFull, AFileSizeLimitEndsTheExportCleanlyAndTheNextOneWorks) {
  struct sigaction ignore {};
  struct sigaction previous {};
  ignore.sa_handler = SIG_IGN;
  ASSERT_EQ(sigaction(SIGXFSZ, &ignore, &previous), 0);
  rlimit before{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
  int cases = 0;
  for (rlim_t limit : {rlim_t(0), rlim_t(16), rlim_t(4096), rlim_t(24 * 1024), rlim_t(64 * 1024)}) {
    SCOPED_TRACE("file size limit " + std::to_string(limit));
    // Every other case over an earlier export's file, which must stay as it was.
    const fs::path file = scratch.Path() / ("limit" + std::to_string(limit) + ".mp4");
    const std::string earlier = cases % 2 ? std::string("an earlier export's file") : std::string();
    if (!earlier.empty()) reliability::WriteFile(file, earlier);
    rlimit small = before;
    small.rlim_cur = limit;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const ExportEnd end = ExportTo(file);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &before), 0);
    ExpectConsistent(end, false);
    ExpectTargetUntouchedAndNothingBeside(file, earlier);
    ++cases;
    ExpectAWorkingExport(scratch.Path() / "after.mp4");
  }
  sigaction(SIGXFSZ, &previous, nullptr);
  // Every limit cut the export short: the whole file is bigger than the largest.
  EXPECT_GT(fs::file_size(scratch.Path() / "after.mp4"), 64u * 1024);
  std::printf("disk full under a file size limit: %d cases\n", cases);
}

// A real full file system: a small tmpfs in a mount namespace of a child's own, so
// nothing outside the child sees it. 48 KiB hold the first fragment at most; 160 KiB
// hold every fragment but not the finished copy beside them. Needs root; skipped otherwise.
TEST_F(DiskFull, AFullFileSystemEndsTheExportCleanlyAndTheNextOneWorks) {
  const fs::path mountPoint = scratch.Path() / "small";
  fs::create_directories(mountPoint);
  InPrivateMountNamespace([&] {
    for (const char* size : {"48k", "160k"}) {
      SCOPED_TRACE(std::string("tmpfs of ") + size);
      if (mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) != 0) return false;
      const fs::path target = mountPoint / "full.mp4";
      const ExportEnd end = ExportTo(target);
      ExpectConsistent(end, false);
      EXPECT_TRUE(end.pumped) << "writing began";
      ExpectTargetUntouchedAndNothingBeside(target, "");
      umount(mountPoint.c_str());
      // Space made again, the next export in the same process finishes its file.
      const fs::path other = scratch.Path() / "after.mp4";
      ExpectAWorkingExport(other);
      EXPECT_GT(fs::file_size(other), 48u * 1024) << "the whole file would not have fitted";
      fs::remove(other);
    }
    return true;
  });
  if (IsSkipped()) return;
  std::printf("disk full on a tmpfs of 48 KiB and of 160 KiB: 2 cases\n");
}

// The folder goes while the writer holds its file open: the writer sees its file gone
// at the next fragment and stops (removed at once, the pump's samples are refused before
// the last of the 120), the export ends as usual, and the folder is not made again.
TEST_F(DiskFull, TheOutputFolderRemovedMidExportEndsCleanly) {
  for (int32_t removeAt : {0, 1, 30, 59}) {
    SCOPED_TRACE("folder removed at output frame " + std::to_string(removeAt));
    const fs::path folder = scratch.Path() / "gone";
    fs::create_directories(folder);
    const ExportEnd end = ExportTo(folder / "out.mp4", [&](int32_t now) {
      if (now == removeAt) fs::remove_all(folder);
    });
    ExpectConsistent(end, false);
    EXPECT_TRUE(end.pumped);
    // The encoder's look-ahead holds the first fragment back some 40 frames.
    if (removeAt <= 1) {
      EXPECT_LT(end.samples, 2 * 60);
    }
    EXPECT_FALSE(fs::exists(folder));
    ExpectAWorkingExport(scratch.Path() / "after.mp4");
  }
}

}  // namespace
