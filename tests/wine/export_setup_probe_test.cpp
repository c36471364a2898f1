#include "tests/wine/export_setup_probe.h"

#include <stdlib.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "encoder/export_run.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;

struct Platform {
  const char* name;
  // Null goes with S_OK and kWriting: nothing is planted, and the probe must get through to
  // BeginWriting.
  const char* refusing;  // the operation that fails at every call; null: none
  HRESULT answer;
  SetupReach reach;
};

class ExportSetupProbe : public FreshStateTest {};

// The platforms the Wine export check meets: each answer planted in the stand-in, the
// probe asked, and the export of the same job held to what the probe's answer expects.
TEST_F(ExportSetupProbe, TheExportEndsAsTheWholeSetUpSays) {
  const Platform platforms[] = {
      {"Wine 8: no sink writer for a file", "MFCreateSinkWriterFromURL", E_INVALIDARG, SetupReach::kNoWriter},
      {"Wine 10: a writer with no encoder behind it", "IMFSinkWriter::SetInputMediaType", E_NOTIMPL,
       SetupReach::kStreamsRefused},
      {"no AAC stream", "IMFSinkWriter::AddStream", MF_E_INVALIDMEDIATYPE, SetupReach::kStreamsRefused},
      {"a writer that cannot begin", "IMFSinkWriter::BeginWriting", E_FAIL, SetupReach::kStreamsRefused},
      {"no Media Foundation", "MFStartup", E_NOTIMPL, SetupReach::kNoStartup},
      {"every step accepted", nullptr, S_OK, SetupReach::kWriting},
  };
  const ScratchFolder scratch;
  const fs::path& folder = scratch.Path();
  // Both strings outlive the loop because job.savePath holds only a raw pointer into them.
  const std::u16string probePath = standin::FromUtf8((folder / "probe.mp4").string());
  const std::u16string savePath = standin::FromUtf8((folder / "out.mp4").string());
  for (const Platform& platform : platforms) {
    SCOPED_TRACE(platform.name);
    // Without this the refusal of the row before would still be planted.
    control::ResetControls();
    control::TakeMessageBoxes();
    fs::remove(folder / "out.mp4");
    if (platform.refusing) control::FailCall(platform.refusing, 0, platform.answer);

    pump_test::EventLog log;
    // The 15 comes back below as the number of video times expected in the finished file.
    pump_test::FakeHost host(log, 64, 48, 30, 1, 15, 48000, 2);
    host.job.savePath = probePath.c_str();
    const SetupAnswer answer = ProbeExportSetup(host.job);
    fs::remove(folder / "probe.mp4");
    EXPECT_EQ(answer.reach, platform.reach) << NameOf(answer.reach);
    EXPECT_EQ(answer.result, platform.answer);
    // The log has to be empty here, since the same log later tells whether the export pumped.
    EXPECT_TRUE(log.empty()) << "the probe calls no host callback";
    EXPECT_TRUE(control::TakeMessageBoxes().empty()) << "the probe shows nothing";
    EXPECT_EQ(control::LiveStartups(), 0);

    const ExpectedExport expected = ExpectedExportFor(answer.reach);
    host.job.savePath = savePath.c_str();
    EXPECT_EQ(RunExport(&host.job), expected.result);
    const auto boxes = control::TakeMessageBoxes();
    // ASSERT rather than EXPECT, because boxes[0] is read next and must exist.
    ASSERT_EQ(boxes.size(), expected.message ? 1u : 0u);
    if (expected.message) {
      EXPECT_EQ(boxes[0].text, std::u16string(expected.message));
    }
    EXPECT_EQ(!log.empty(), expected.pumped);
    if (expected.pumped) {
      EXPECT_EQ(mp4_probe::Probe((folder / "out.mp4").string()).video.times.size(), 15u);
    }
    EXPECT_EQ(control::LiveSinkWriters(), 0);
    EXPECT_EQ(control::LiveWriterThreads(), 0);
  }
}

}  // namespace
