// What the writer does to the files of the user: the target changes only when Finalize
// succeeds, the partial file beside it plays while it is written, a second writer of the
// same target is refused, and every file that cannot be made says why.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/fault_control.h"
#include "platform/testing/trace_lines.h"
#include "tests/platform/mf/media_test_support.h"

namespace {

using namespace media_test;
namespace control = standin::testing;
namespace fs = std::filesystem;

class SinkWriterFiles : public MediaTest {};

constexpr LONGLONG kStep30 = 333'333;
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);
constexpr HRESULT kNameTooLong = static_cast<HRESULT>(0x800700CE);
const VideoSpec kVideo{.width = 160, .height = 96, .bitrate = 400'000};
const AudioSpec kAudio;

std::string Partial(const std::string& target) { return target.substr(0, target.size() - 4) + ".partial.mp4"; }

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void Store(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// The trace lines since the last look, as one text.
std::string TraceSaid() {
  std::string said;
  for (const std::string& line : control::TakeTraceLines()) said += line + "\n";
  return said;
}

// The types of the top-level boxes, in file order.
std::vector<std::string> TopLevelBoxes(const std::string& path) {
  const std::string bytes = Contents(path);
  std::vector<std::string> types;
  for (size_t at = 0; at + 8 <= bytes.size();) {
    uint64_t size = 0;
    for (int k = 0; k < 4; ++k) size = size << 8 | uint8_t(bytes[at + size_t(k)]);
    types.push_back(bytes.substr(at + 4, 4));
    if (size == 1 && at + 16 <= bytes.size()) {
      size = 0;
      for (int k = 8; k < 16; ++k) size = size << 8 | uint8_t(bytes[at + size_t(k)]);
    }
    if (size < 8) break;
    at += size;
  }
  return types;
}

size_t IndexOf(const std::vector<std::string>& boxes, const std::string& type) {
  for (size_t k = 0; k < boxes.size(); ++k)
    if (boxes[k] == type) return k;
  return boxes.size();
}

HRESULT WriteFrames(const OpenWriter& open, int first, int count) {
  for (int k = first; k < first + count; ++k) {
    const auto picture = MovingPattern(kVideo.width, kVideo.height, k);
    if (const HRESULT r = WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep30, kStep30);
        FAILED(r))
      return r;
    const auto tone = Tone(48'000, 2, k * 1600, 1600, 440);
    if (const HRESULT r = WriteBytes(open.writer.get(), open.audio, tone.data(), tone.size() * 2, k * kStep30, kStep30);
        FAILED(r))
      return r;
  }
  return S_OK;
}

Ref<IMFSinkWriter> CreateWriter(const std::string& path, HRESULT* result) {
  Ref<IMFSinkWriter> writer;
  const std::u16string url(path.begin(), path.end());
  *result = MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out());
  return writer;
}

// Over an earlier file: it stays byte for byte while the export runs; the partial file
// meanwhile is fragmented, and Finalize replaces the target with an ordinary MP4 whose
// index comes before its media data, and removes the partial file.
TEST_F(SinkWriterFiles, TheTargetChangesOnlyAtFinalizeAndThenHasItsIndexFirst) {
  const std::string target = TempPath("clip.mp4");
  Store(target, "the user's earlier export");
  OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(open, 0, 90), S_OK);
  EXPECT_EQ(Contents(target), "the user's earlier export");
  EXPECT_NE(IndexOf(TopLevelBoxes(Partial(target)), "moof"), TopLevelBoxes(Partial(target)).size());
  ASSERT_EQ(open.writer->Finalize(), S_OK);

  const std::vector<std::string> boxes = TopLevelBoxes(target);
  ASSERT_LT(IndexOf(boxes, "mdat"), boxes.size());
  EXPECT_LT(IndexOf(boxes, "moov"), IndexOf(boxes, "mdat"));
  EXPECT_EQ(IndexOf(boxes, "moof"), boxes.size()) << "not fragmented";
  EXPECT_FALSE(fs::exists(Partial(target)));
  const ReadBack mp4 = ReadMp4(target, true);
  EXPECT_EQ(mp4.videoPts.size(), 90u);
  EXPECT_EQ(mp4.pictures.size(), 90u);
  EXPECT_NEAR(mp4.audioSeconds, 3.0, 0.03);
  // Only the target is left in the folder.
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path())) entries += entry.exists();
  EXPECT_EQ(entries, 1);
}

// What a reader finds in the partial file of a writer still at work: the frames from
// the first on, in order, up to the last whole fragment (at most a second and the
// encoder's look-ahead behind), and the sound beside them.
TEST_F(SinkWriterFiles, WhileWritingThePartialFilePlaysFromTheStart) {
  const std::string target = TempPath("running.mp4");
  OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(open, 0, 150), S_OK);
  const std::string copy = TempPath("copy.mp4");
  fs::copy_file(Partial(target), copy);
  const ReadBack seen = ReadMp4(copy, true);
  ASSERT_GE(seen.videoPts.size(), 150u - 60u);
  ASSERT_EQ(seen.pictures.size(), seen.videoPts.size());
  for (size_t k = 0; k < seen.videoPts.size(); ++k) EXPECT_NEAR(double(seen.videoPts[k]), double(k) * kStep30, 1.0);
  EXPECT_NEAR(seen.audioSeconds, double(seen.videoPts.size()) / 30.0, 0.25);
  ASSERT_EQ(open.writer->Finalize(), S_OK);
  EXPECT_EQ(ReadMp4(target, false).videoPts.size(), 150u);
}

TEST_F(SinkWriterFiles, ASecondWriterOfTheSameTargetIsRefusedAndDamagesNothing) {
  const std::string target = TempPath("shared.mp4");
  OpenWriter first = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(first, 0, 40), S_OK);
  TraceSaid();
  HRESULT result;
  Ref<IMFSinkWriter> second = CreateWriter(target, &result);
  const std::string said = TraceSaid();
  EXPECT_EQ(result, kSharingViolation);
  EXPECT_EQ(second.get(), nullptr);
  EXPECT_NE(said.find("another export is writing " + target), std::string::npos) << said;
  ASSERT_EQ(WriteFrames(first, 40, 20), S_OK);
  ASSERT_EQ(first.writer->Finalize(), S_OK);
  EXPECT_EQ(ReadMp4(target, true).pictures.size(), 60u);
  // Once the first has finished, the target is free for the next export.
  Ref<IMFSinkWriter> third = CreateWriter(target, &result);
  EXPECT_EQ(result, S_OK);
}

// A set-up that fails, wherever it fails: the target and a partial file an earlier,
// killed export left stay as they were; a partial file this writer made goes.
TEST_F(SinkWriterFiles, ARefusedSetUpLeavesEveryFileAsItWas) {
  struct Case {
    const char* what;
    bool earlierPartial;
    bool refusedAtBegin;
  };
  for (const Case& c : {Case{"odd width, new name", false, false}, Case{"odd width, earlier partial", true, false},
                        Case{"BeginWriting fails, earlier partial", true, true}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    const std::string target = TempPath("refused.mp4");
    Store(target, "kept byte for byte");
    if (c.earlierPartial)
      Store(Partial(target), "an earlier export's partial file");
    else
      fs::remove(Partial(target));
    HRESULT result;
    Ref<IMFSinkWriter> writer = CreateWriter(target, &result);
    ASSERT_EQ(result, S_OK);
    VideoSpec video = kVideo;
    if (!c.refusedAtBegin) video.width = 161;
    DWORD stream = 0;
    HRESULT setup = writer->AddStream(VideoOutputType(video).get(), &stream);
    if (SUCCEEDED(setup)) setup = writer->SetInputMediaType(stream, VideoInputType(video, video.width * 3).get(), nullptr);
    if (SUCCEEDED(setup)) {
      control::FailCall("IMFSinkWriter::BeginWriting", 1, E_FAIL);
      setup = writer->BeginWriting();
    }
    EXPECT_LT(setup, 0);
    EXPECT_LT(writer->Finalize(), 0);
    writer.Reset();
    EXPECT_EQ(Contents(target), "kept byte for byte");
    if (c.earlierPartial)
      EXPECT_EQ(Contents(Partial(target)), "an earlier export's partial file");
    else
      EXPECT_FALSE(fs::exists(Partial(target)));
  }
}

// A partial file an earlier export left is the user's work, and it plays: an export to
// the same target keeps it under the next free name, byte for byte, and writes its own.
TEST_F(SinkWriterFiles, AnEarlierExportsPartialFileIsKeptAside) {
  const std::string target = TempPath("again.mp4");
  const std::string stem = target.substr(0, target.size() - 4);
  Store(stem + ".partial-1.mp4", "kept from the first killed export");
  Store(Partial(target), "kept from the second killed export");
  control::TakeTraceLines();
  OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(open, 0, 30), S_OK);
  ASSERT_EQ(open.writer->Finalize(), S_OK);
  EXPECT_EQ(ReadMp4(target, true).videoPts.size(), 30u);
  EXPECT_FALSE(fs::exists(Partial(target)));
  EXPECT_EQ(Contents(stem + ".partial-1.mp4"), "kept from the first killed export");
  EXPECT_EQ(Contents(stem + ".partial-2.mp4"), "kept from the second killed export");
  EXPECT_NE(TraceSaid().find("is kept as " + stem + ".partial-2.mp4"), std::string::npos);
}

// Each file the writer cannot make: the call fails as the platform's would, nothing is
// left behind, and one line on standard error says why.
TEST_F(SinkWriterFiles, AFileThatCannotBeMadeFailsTheCreationAndSaysWhy) {
  const std::string folder = TempPath("folder");
  fs::create_directories(folder + "/taken.mp4");
  fs::create_directories(folder + "/locked");
  fs::permissions(folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  struct Case {
    std::string target;
    HRESULT result;
    std::string reason;
  };
  std::vector<Case> cases = {
      {folder + "/missing/clip.mp4", kPathNotFound, "clip.partial.mp4: no such folder"},
      {folder + "/taken.mp4", E_ACCESSDENIED, "taken.mp4: it is a folder"},
      // The partial file's name is 8 bytes longer than a 250-byte target's, past 255.
      {folder + "/" + std::string(246, 'n') + ".mp4", kNameTooLong, ": name too long"},
  };
  // Root writes anywhere; the platform's permissions show only to an ordinary user.
  if (geteuid() != 0) cases.push_back({folder + "/locked/clip.mp4", E_ACCESSDENIED, ": permission denied"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    TraceSaid();
    HRESULT result;
    Ref<IMFSinkWriter> writer = CreateWriter(c.target, &result);
    const std::string said = TraceSaid();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(writer.get(), nullptr);
    EXPECT_EQ(said.rfind("MFCreateSinkWriterFromURL: ", 0), 0u) << said;
    EXPECT_NE(said.find(c.reason + "\n"), std::string::npos) << said;
    EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  }
  EXPECT_TRUE(fs::is_directory(folder + "/taken.mp4"));
  fs::permissions(folder + "/locked", fs::perms::owner_all);
}

// Finishing fails after every sample was written (here the rename): the target stays
// as it was, the partial file stays whole, and no finished copy is left beside it.
TEST_F(SinkWriterFiles, AFailureWhileFinishingKeepsThePartialFileWhole) {
  const std::string target = TempPath("unfinished.mp4");
  Store(target, "earlier");
  OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(open, 0, 60), S_OK);
  control::FailCall("SinkWriter::FileReplace", 1, E_ACCESSDENIED);
  TraceSaid();
  EXPECT_EQ(open.writer->Finalize(), E_ACCESSDENIED);
  const std::string said = TraceSaid();
  EXPECT_NE(said.find(Partial(target) + " is kept, whole, and plays"), std::string::npos) << said;
  open.writer.Reset();
  EXPECT_EQ(Contents(target), "earlier");
  const ReadBack kept = ReadMp4(Partial(target), true);
  EXPECT_EQ(kept.pictures.size(), 60u);
  EXPECT_NEAR(kept.audioSeconds, 2.0, 0.05);
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(fs::path(target).parent_path())) entries += entry.exists();
  EXPECT_EQ(entries, 2) << "the target and the partial file only";
}

// A write that fails mid-fragment: the partial file is cut back to its whole fragments,
// every packet in it decodes, and nothing reaches the target. Failing the first write
// leaves no fragment, and no partial file.
TEST_F(SinkWriterFiles, AFailedWriteKeepsOnlyWholeFragments) {
  constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);
  for (const int nth : {1, 4}) {
    SCOPED_TRACE("write " + std::to_string(nth) + " fails");
    control::ResetControls();
    const std::string target = TempPath("full" + std::to_string(nth) + ".mp4");
    OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
    control::FailCall("SinkWriter::FileWrite", nth, kDiskFull);
    HRESULT result = WriteFrames(open, 0, 150);
    const HRESULT finalized = open.writer->Finalize();
    if (SUCCEEDED(result)) result = finalized;
    EXPECT_EQ(result, kDiskFull);
    const std::string said = TraceSaid();
    EXPECT_NE(said.find("IMFSinkWriter::Finalize: writing " + Partial(target) + " failed: disk full; " +
                        (nth == 1 ? "nothing was kept" : "it is kept")),
              std::string::npos)
        << said;
    open.writer.Reset();
    EXPECT_FALSE(fs::exists(target));
    if (nth == 1) {
      EXPECT_FALSE(fs::exists(Partial(target)));
      continue;
    }
    ASSERT_TRUE(fs::exists(Partial(target)));
    const ReadBack kept = ReadMp4(Partial(target), true);
    EXPECT_GT(kept.videoPts.size(), 0u);
    EXPECT_LT(kept.videoPts.size(), 150u);
    EXPECT_EQ(kept.pictures.size(), kept.videoPts.size());
    EXPECT_EQ(TopLevelBoxes(Partial(target)).back(), "mdat") << "ends with a whole fragment";
  }
}

}  // namespace
