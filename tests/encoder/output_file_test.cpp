// The user's file through a whole export, under both personalities of the writer: only a
// finished export replaces the target, every other way out leaves it byte for byte with
// nothing beside it, a replacement that fails keeps the finished file and names it, and
// an earlier export's unfinished file is never destroyed.
#include <stdlib.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/export_messages.h"
#include "encoder/export_run.h"
#include "mf.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/writer_personality.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;
using pump_test::EventLog;
using pump_test::FakeHost;
using standin::WriterPersonality;

constexpr int32_t kFrames = 45;
const std::string kEarlier = "the user's earlier export";

std::string Contents(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Store(const fs::path& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class OutputFile : public FreshStateTest, public ::testing::WithParamInterface<WriterPersonality> {
 protected:
  void SetUp() override {
    control::SetWriterPersonality(GetParam());
    folder = scratch.Path();
    target = folder / "out.mp4";
    temporary = folder / "out.partial.mp4";
    path = standin::FromUtf8(target.string());
  }

  bool Export(int32_t frames = kFrames, int32_t abortAt = -1) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, frames, 48000, 2);
    host.abortAtCall = abortAt;
    host.job.savePath = path.c_str();
    const int writersBefore = control::LiveSinkWriters();
    const bool result = RunExport(&host.job);
    EXPECT_EQ(control::LiveSinkWriters(), writersBefore);
    return result;
  }

  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  ScratchFolder scratch;
  fs::path folder, target, temporary;
  std::u16string path;
};

// Each way out that is not a finished export: the target as it was, byte for byte, and
// no temporary file. The set-up says so in its own message; the others say nothing.
TEST_P(OutputFile, EveryFailedExportLeavesTheTargetByteForByte) {
  struct Case {
    const char* what;
    const char* operation;
    int nth;
    bool throws;
    bool message;
  };
  for (const Case& c : {Case{"set-up refused", "IMFSinkWriter::AddStream", 1, false, true},
                        Case{"sample refused", "IMFSinkWriter::WriteSample", 20, false, false},
                        Case{"Finalize fails", "IMFSinkWriter::Finalize", 1, false, false},
                        Case{"an exception", "IMFSinkWriter::WriteSample", 20, true, false},
                        Case{"the writer fails on its thread", "SinkWriter::VideoEncode", 30, false, false}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    Store(target, kEarlier);
    if (c.throws)
      control::ThrowOnCall(c.operation, c.nth);
    else
      control::FailCall(c.operation, c.nth, E_FAIL);
    EXPECT_FALSE(Export());
    EXPECT_EQ(control::TakeMessageBoxes().size(), c.message ? 1u : 0u);
    EXPECT_EQ(Contents(target), kEarlier);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
  }
}

// A replacement the system refuses (the target read-only, or the move failing) keeps the
// finished file beside the target, whole, and one message names it.
TEST_P(OutputFile, AFailedReplacementKeepsTheFinishedFileAndNamesIt) {
  for (const bool readOnly : {true, false}) {
    SCOPED_TRACE(readOnly ? "read-only target" : "MoveFileExW fails");
    control::ResetControls();
    fs::remove(temporary);
    Store(target, kEarlier);
    if (readOnly)
      fs::permissions(target, fs::perms::owner_read);
    else
      control::FailCall("MoveFileExW", 1, E_ACCESSDENIED);
    EXPECT_FALSE(Export());
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(Contents(target), kEarlier);
    const mp4_probe::File kept = mp4_probe::Probe(temporary.string());
    ASSERT_TRUE(kept.opened);
    EXPECT_EQ(kept.video.times.size(), size_t(kFrames));
    const auto boxes = control::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, export_messages::kErrorCaption);
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONERROR);
    EXPECT_EQ(boxes[0].text, export_messages::kNotReplaced + standin::FromUtf8(temporary.string()));
  }
}

TEST_P(OutputFile, AFinishedExportReplacesTheTargetAndLeavesNothingElse) {
  Store(target, kEarlier);
  fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(Export());
  EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
}

// An export that wrote no sample (a stop before the first frame, or no frame at all)
// keeps an existing target; with none, its empty file takes the name.
TEST_P(OutputFile, AnExportWithoutASampleKeepsTheEarlierFile) {
  struct Case {
    const char* what;
    int32_t frames;
    int32_t abortAt;
    bool earlier;
  };
  for (const Case& c : {Case{"stopped before the first frame", kFrames, 0, true}, Case{"no frame", 0, -1, true},
                        Case{"no frame, no earlier file", 0, -1, false}}) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    if (c.earlier) Store(target, kEarlier);
    EXPECT_TRUE(Export(c.frames, c.abortAt));
    if (c.earlier)
      EXPECT_EQ(Contents(target), kEarlier);
    else
      EXPECT_TRUE(mp4_probe::Probe(target.string()).opened);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
  }
}

// What a killed export left at the temporary name is its user's work: kept under the
// first free `.partial-N.mp4`, byte for byte; an empty one is simply taken over.
TEST_P(OutputFile, AnEarlierUnfinishedFileIsSetAsideNeverDestroyed) {
  Store(folder / "out.partial-1.mp4", "kept from the first killed export");
  Store(temporary, "kept from the second killed export");
  EXPECT_TRUE(Export());
  EXPECT_EQ(Contents(folder / "out.partial-1.mp4"), "kept from the first killed export");
  EXPECT_EQ(Contents(folder / "out.partial-2.mp4"), "kept from the second killed export");
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial-1.mp4", "out.partial-2.mp4"}));

  Store(temporary, "");
  EXPECT_TRUE(Export());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial-1.mp4", "out.partial-2.mp4"}));
}

// Another export writing at the temporary name: this one fails as a writer that cannot
// be made (false, no message), and neither that export's file nor the target changes.
TEST_P(OutputFile, AnotherExportWritingThereFailsThisOneAndKeepsBoth) {
  Store(target, kEarlier);
  // The other export's COM, as its own export would have it.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED), S_OK);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  IMFSinkWriter* other = nullptr;
  const std::u16string otherUrl = standin::FromUtf8(temporary.string());
  ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(otherUrl.c_str()), nullptr, nullptr, &other), S_OK);
  Store(temporary, "the other export's");  // written through another descriptor; the lock is the writer's
  EXPECT_FALSE(Export());
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  EXPECT_EQ(Contents(temporary), "the other export's");
  EXPECT_EQ(Contents(target), kEarlier);
  other->Release();
  MFShutdown();
  CoUninitialize();
}

INSTANTIATE_TEST_SUITE_P(Personalities, OutputFile,
                         ::testing::Values(WriterPersonality::kFfmpeg, WriterPersonality::kWindows),
                         [](const auto& param) {
                           return std::string(param.param == WriterPersonality::kWindows ? "Windows" : "Ffmpeg");
                         });

}  // namespace
