// Exports onto exFAT through FUSE, as onto a USB stick: a file system without
// RENAME_NOREPLACE, hard links or unnamed files. The writer and the plug-in fall back
// where those are missing: an earlier unfinished file is still set aside, never
// replaced; the finished copy is made under a name of its own and none is left behind;
// a failed export still leaves the target as it was; and the next export works. Needs
// /dev/fuse, a loop device and the exFAT tools (scripts/install-deps.sh installs them);
// skipped, and reported as skipped, where one is missing.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/export_run.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/trace_capture.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"
#include "win32.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

bool Found(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

bool Export(const fs::path& target) {
  pump_test::EventLog log;
  pump_test::FakeHost host(log, 64, 48, 30, 1, 30, 48000, 2);
  const std::u16string path = standin::FromUtf8(target.string());
  host.job.savePath = path.c_str();
  return RunExport(&host.job);
}

std::vector<std::string> Entries(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class ExfatFuse : public FreshStateTest {
 protected:
  void SetUp() override {
    if (::access("/dev/fuse", R_OK | W_OK) != 0)
      GTEST_SKIP() << "no usable /dev/fuse: exFAT through FUSE cannot be mounted here";
    if (!Found("mkfs.exfat") || !Found("mount.exfat-fuse"))
      GTEST_SKIP() << "mkfs.exfat or mount.exfat-fuse missing (scripts/install-deps.sh installs them)";
    const fs::path image = scratch.Path() / "stick.img";
    mount = scratch.Path() / "stick";
    fs::create_directories(mount);
    std::ofstream(image).close();
    fs::resize_file(image, 64 << 20);
    ASSERT_EQ(std::system(("mkfs.exfat " + image.string() + " >/dev/null 2>&1").c_str()), 0);
    // The FUSE exFAT driver mounts block devices only: the image on a loop device.
    if (std::FILE* losetup = ::popen(("losetup -f --show " + image.string() + " 2>/dev/null").c_str(), "r")) {
      char line[256] = {};
      if (std::fgets(line, sizeof line, losetup)) device = std::string(line, std::strcspn(line, "\n"));
      ::pclose(losetup);
    }
    if (device.empty()) GTEST_SKIP() << "no free loop device for the exFAT image";
    ASSERT_EQ(std::system(("mount.exfat-fuse " + device + " " + mount.string() + " >/dev/null 2>&1").c_str()), 0);
    mounted = true;
  }
  void TearDown() override {
    FreshStateTest::TearDown();
    if (mounted) std::system(("fusermount -u " + mount.string() + " 2>/dev/null || umount " + mount.string()).c_str());
    if (!device.empty()) std::system(("losetup -d " + device).c_str());
  }

  ScratchFolder scratch;
  fs::path mount;
  std::string device;
  bool mounted = false;
};

// What a killed export left that plays: its top-level boxes hold an index and media data.
std::string KilledExportsWork(int round) {
  const auto box = [](const char* type, const std::string& payload) {
    return std::string{0, 0, 0, char(8 + payload.size())} + type + payload;
  };
  return box("ftyp", "isom") + box("moov", "round " + std::to_string(round)) + box("mdat", "...");
}

TEST_F(ExfatFuse, ExportsKeepEveryFileWithoutTheCallsTheFileSystemLacks) {
  const fs::path target = mount / "clip.mp4", temporary = mount / "clip.partial.mp4";
  // What a killed export left: set aside, byte for byte, twice over.
  for (const int round : {1, 2}) {
    SCOPED_TRACE("round " + std::to_string(round));
    reliability::WriteFile(temporary, KilledExportsWork(round));
    EXPECT_TRUE(Export(target));
    EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), 30u);
    EXPECT_EQ(reliability::ReadFile(mount / ("clip.partial-" + std::to_string(round) + ".mp4")),
              KilledExportsWork(round));
  }
  const std::vector<std::string> after = {"clip.mp4", "clip.partial-1.mp4", "clip.partial-2.mp4"};
  EXPECT_EQ(Entries(mount), after);

  // A finish that fails leaves the finished target as it was and nothing beside it.
  const std::string finished = reliability::ReadFile(target);
  control::FailCall("SinkWriter::FileReplace", 1, E_ACCESSDENIED);
  EXPECT_FALSE(Export(target));
  EXPECT_EQ(reliability::ReadFile(target), finished);
  EXPECT_EQ(Entries(mount), after);

  // The stand-in's move on this file system: it still never replaces unasked.
  const std::u16string from = standin::FromUtf8((mount / "clip.partial-1.mp4").string());
  const std::u16string onto = standin::FromUtf8((mount / "clip.partial-2.mp4").string());
  EXPECT_FALSE(MoveFileExW(from.c_str(), onto.c_str(), 0));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(reliability::ReadFile(mount / "clip.partial-2.mp4"), KilledExportsWork(2));

  // A character exFAT does not take in a name: said as such, not as a missing folder.
  control::TakeTraceLines();
  EXPECT_FALSE(Export(mount / "a:b.mp4"));
  const std::vector<std::string> said = control::TakeTraceLines();
  EXPECT_NE(std::find(said.begin(), said.end(),
                      "MFCreateSinkWriterFromURL: cannot create " + (mount / "a:b.partial.mp4").string() +
                          ": the file system does not take a character of the name"),
            said.end());
  EXPECT_EQ(Entries(mount), after);
}

}  // namespace
