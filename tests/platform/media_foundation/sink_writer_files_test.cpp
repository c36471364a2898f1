// What the writer does to the file at its URL, as each personality writes it: the FFmpeg
// one's file plays while it is written and becomes fast-start at Finalize, the Windows
// one's is written in place with its index at the end; a second writer of the same URL
// is refused, a link there is never followed, and every file that cannot be made says why.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/testing/fault_control.h"
#include "platform/testing/trace_capture.h"
#include "platform/testing/writer_personality.h"
#include "tests/platform/media_foundation/media_test_support.h"
#include "tests/support/mp4_probe.h"

namespace {

using namespace media_test;
namespace control = standin::testing;
namespace fs = std::filesystem;

class SinkWriterFiles : public MediaTest {};

using standin::WriterPersonality;

constexpr LONGLONG kStep30 = 333'333;
constexpr HRESULT kPathNotFound = static_cast<HRESULT>(0x80070003);
constexpr HRESULT kSharingViolation = static_cast<HRESULT>(0x80070020);
constexpr HRESULT kNameTooLong = static_cast<HRESULT>(0x800700CE);
const VideoSpec kVideo{.width = 160, .height = 96, .bitrate = 400'000};
const AudioSpec kAudio;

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

HRESULT WriteFrames(const OpenWriter& open, int first, int count) {
  for (int k = first; k < first + count; ++k) {
    const auto picture = MovingPattern(kVideo.width, kVideo.height, k);
    if (const HRESULT r =
            WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep30, kStep30);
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

int EntriesIn(const std::string& folder) {
  int entries = 0;
  for (const auto& entry : fs::directory_iterator(folder)) entries += entry.exists() || entry.is_symlink();
  return entries;
}

// FFmpeg: fragments while it is written, then an ordinary MP4 with its index first in its
// place. Windows: created empty over an earlier file when the writer is made, never
// fragmented, 'moov' after 'mdat' and no edit lists. Either way the file plays whole and
// nothing else is left in the folder.
TEST_F(SinkWriterFiles, EachPersonalityWritesTheFileAtItsUrlAsItsPlatformDoes) {
  for (const WriterPersonality personality : {WriterPersonality::kFfmpeg, WriterPersonality::kWindows}) {
    const bool windows = personality == WriterPersonality::kWindows;
    SCOPED_TRACE(windows ? "Windows" : "FFmpeg");
    control::SetWriterPersonality(personality);
    const std::string folder = TempPath(windows ? "windows" : "ffmpeg");
    fs::create_directories(folder);
    const std::string path = folder + "/clip.mp4";
    Store(path, "what was there before");
    HRESULT created;
    CreateWriter(path, &created).Reset();
    ASSERT_EQ(created, S_OK);
    EXPECT_EQ(fs::file_size(path), windows ? 0u : 21u);
    OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
    ASSERT_EQ(WriteFrames(open, 0, 90), S_OK);
    const std::vector<std::string> growing = mp4_probe::TopLevelBoxes(path);
    EXPECT_EQ(mp4_probe::IndexOf(growing, "moof") < growing.size(), !windows);
    ASSERT_EQ(open.writer->Finalize(), S_OK);

    const std::vector<std::string> boxes = mp4_probe::TopLevelBoxes(path);
    ASSERT_LT(mp4_probe::IndexOf(boxes, "mdat"), boxes.size());
    ASSERT_LT(mp4_probe::IndexOf(boxes, "moov"), boxes.size());
    EXPECT_EQ(mp4_probe::IndexOf(boxes, "moov") < mp4_probe::IndexOf(boxes, "mdat"), !windows);
    EXPECT_EQ(mp4_probe::IndexOf(boxes, "moof"), boxes.size()) << "not fragmented";
    const std::string bytes = Contents(path);
    EXPECT_EQ(bytes.find("edts") != std::string::npos, !windows);
    const ReadBack mp4 = ReadMp4(path, true);
    EXPECT_EQ(mp4.videoPts.size(), 90u);
    EXPECT_EQ(mp4.pictures.size(), 90u);
    // Without edit lists the encoder's priming, one frame of 1024 samples, plays as sound
    // before the sound it was given.
    EXPECT_NEAR(mp4.audioSeconds, windows ? 3.0 + 1024.0 / kAudio.rate : 3.0, 0.005);
    EXPECT_EQ(EntriesIn(folder), 1);
  }
}

// What a reader finds in the FFmpeg personality's file while the writer is still at work:
// the frames from the first on, in order, up to the last whole fragment (at most a second
// and the encoder's look-ahead behind), and the sound beside them. A stream that gets no
// samples (sound that ended early, or none) does not hold the picture back.
TEST_F(SinkWriterFiles, WhileWritingTheFilePlaysFromTheStart) {
  for (const bool sound : {true, false}) {
    SCOPED_TRACE(sound ? "with sound" : "sound that stopped after the first second");
    const std::string target = TempPath(sound ? "running.mp4" : "silent.mp4");
    OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
    for (int k = 0; k < 150; ++k) {
      const auto picture = MovingPattern(kVideo.width, kVideo.height, k);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.video, picture.data(), picture.size(), k * kStep30, kStep30), S_OK);
      if (!sound && k >= 30) continue;
      const auto tone = Tone(48'000, 2, k * 1600, 1600, 440);
      ASSERT_EQ(WriteBytes(open.writer.get(), open.audio, tone.data(), tone.size() * 2, k * kStep30, kStep30), S_OK);
    }
    const std::string copy = TempPath(sound ? "copy.mp4" : "silent-copy.mp4");
    fs::copy_file(target, copy);
    // The copy may end inside the fragment the writer is writing; a player shows what
    // came before it.
    fs::resize_file(copy, uintmax_t(mp4_probe::WholeFragmentsBytes(copy)));
    const ReadBack seen = ReadMp4(copy, true);
    ASSERT_GE(seen.videoPts.size(), 150u - 60u);
    ASSERT_EQ(seen.pictures.size(), seen.videoPts.size());
    for (size_t k = 0; k < seen.videoPts.size(); ++k)
      EXPECT_NEAR(double(seen.videoPts[k]) * seen.videoTimeBase * 1e7, double(k) * 1e7 / 30, 1.0);
    if (sound) {
      EXPECT_NEAR(seen.audioSeconds, double(seen.videoPts.size()) / 30.0, 0.25);
    }
    ASSERT_EQ(open.writer->Finalize(), S_OK);
    EXPECT_EQ(ReadMp4(target, false).videoPts.size(), 150u);
  }
}

TEST_F(SinkWriterFiles, ASecondWriterOfTheSameUrlIsRefusedAndDamagesNothing) {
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
  // Once the first has finished, the name is free for the next writer.
  Ref<IMFSinkWriter> third = CreateWriter(target, &result);
  EXPECT_EQ(result, S_OK);
}

// A set-up the FFmpeg personality refuses, wherever it fails, leaves the file at the URL
// as it was, and a file it made goes again.
TEST_F(SinkWriterFiles, ARefusedSetUpLeavesTheFileAsItWas) {
  struct Case {
    const char* what;
    bool earlierFile;
    bool refusedAtBegin;
  };
  for (const Case& c : {Case{"odd width, new name", false, false}, Case{"odd width, earlier file", true, false},
                        Case{"BeginWriting fails, earlier file", true, true}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    const std::string target = TempPath("refused.mp4");
    if (c.earlierFile)
      Store(target, "kept byte for byte");
    else
      fs::remove(target);
    HRESULT result;
    Ref<IMFSinkWriter> writer = CreateWriter(target, &result);
    ASSERT_EQ(result, S_OK);
    VideoSpec video = kVideo;
    if (!c.refusedAtBegin) video.width = 161;
    DWORD stream = 0;
    HRESULT setup = writer->AddStream(VideoOutputType(video).get(), &stream);
    if (SUCCEEDED(setup))
      setup = writer->SetInputMediaType(stream, VideoInputType(video, video.width * 3).get(), nullptr);
    if (SUCCEEDED(setup)) {
      control::FailCall("IMFSinkWriter::BeginWriting", 1, E_FAIL);
      setup = writer->BeginWriting();
    }
    EXPECT_LT(setup, 0);
    EXPECT_LT(writer->Finalize(), 0);
    writer.Reset();
    if (c.earlierFile)
      EXPECT_EQ(Contents(target), "kept byte for byte");
    else
      EXPECT_FALSE(fs::exists(target));
  }
}

// Each file the writer cannot make: the call fails as the platform's would, nothing is
// left behind, and one line on standard error says why. A symbolic link at the name, to
// a file or to nowhere, is refused at once and what it points to is not touched.
TEST_F(SinkWriterFiles, AFileThatCannotBeMadeFailsTheCreationAndSaysWhy) {
  const std::string folder = TempPath("folder");
  fs::create_directories(folder + "/taken.mp4");
  fs::create_directories(folder + "/locked");
  fs::permissions(folder + "/locked", fs::perms::owner_read | fs::perms::owner_exec);
  Store(folder + "/elsewhere.mp4", "a file the link points to");
  fs::create_symlink(folder + "/elsewhere.mp4", folder + "/link.mp4");
  fs::create_symlink(folder + "/nowhere.mp4", folder + "/dangling.mp4");
  struct Case {
    std::string target;
    HRESULT result;
    std::string reason;
  };
  std::vector<Case> cases = {
      {folder + "/missing/clip.mp4", kPathNotFound, "clip.mp4: no such folder"},
      {folder + "/taken.mp4", E_ACCESSDENIED, "taken.mp4: it is a folder"},
      {folder + "/" + std::string(252, 'n') + ".mp4", kNameTooLong, ": name too long"},
      {folder + "/link.mp4", E_ACCESSDENIED, "link.mp4: it is a symbolic link, which the writer does not follow"},
      {folder + "/dangling.mp4", E_ACCESSDENIED,
       "dangling.mp4: it is a symbolic link, which the writer does not follow"},
  };
  // Root writes anywhere; the platform's permissions show only to an ordinary user.
  if (geteuid() != 0) cases.push_back({folder + "/locked/clip.mp4", E_ACCESSDENIED, ": permission denied"});
  for (const WriterPersonality personality : {WriterPersonality::kFfmpeg, WriterPersonality::kWindows}) {
    control::SetWriterPersonality(personality);
    for (const Case& c : cases) {
      SCOPED_TRACE(c.target);
      TraceSaid();
      HRESULT result;
      Ref<IMFSinkWriter> writer = CreateWriter(c.target, &result);
      const std::string said = TraceSaid();
      EXPECT_EQ(result, c.result);
      EXPECT_EQ(writer.get(), nullptr);
      EXPECT_EQ(said.rfind("MFCreateSinkWriterFromURL: ", 0), 0u) << said;
      // Windows refuses a path past MAX_PATH before it looks at the disk.
      const std::string reason = personality == WriterPersonality::kWindows && c.result == kNameTooLong
                                     ? ": the path is " + std::to_string(c.target.size()) +
                                           " characters long, and Windows takes at most 259 without \\\\?\\"
                                     : c.reason;
      EXPECT_NE(said.find(reason + "\n"), std::string::npos) << said;
      EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
    }
  }
  EXPECT_TRUE(fs::is_directory(folder + "/taken.mp4"));
  EXPECT_EQ(Contents(folder + "/elsewhere.mp4"), "a file the link points to");
  EXPECT_FALSE(fs::exists(folder + "/nowhere.mp4"));
  fs::permissions(folder + "/locked", fs::perms::owner_all);
}

// The FFmpeg personality's finish, every way it can go: the finished copy is written
// unnamed where the system allows, else under a hidden name of its own (a user's
// `.finish.mp4` beside it is never touched); a failure while finishing (the copy cannot
// read back what was written, or the rename fails) leaves the file at the URL as it was
// written, whole, and nothing beside it.
TEST_F(SinkWriterFiles, TheFinishReplacesTheFileOnlyWithAWholeCopy) {
  struct Case {
    const char* what;
    const char* failing;  // null: none
    int nth;
    bool unnamedAvailable;
  };
  for (const Case& c : {Case{"unnamed", nullptr, 0, true}, Case{"named", nullptr, 0, false},
                        Case{"read error, unnamed", "SinkWriter::FileRead", 1, true},
                        Case{"read error, named", "SinkWriter::FileRead", 1, false},
                        Case{"rename refused, unnamed", "SinkWriter::FileReplace", 1, true},
                        Case{"rename refused, named", "SinkWriter::FileReplace", 1, false}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    const std::string folder = TempPath("finish");
    fs::remove_all(folder);
    fs::create_directories(folder);
    const std::string target = folder + "/unfinished.mp4";
    Store(folder + "/unfinished.finish.mp4", "the user's own");
    Store(folder + "/.unfinished.mp4.finish.mp4", "the user's own, hidden");
    // What a writer killed while it finished under a name left: goes with the next writer.
    Store(folder + "/.unfinished.mp4.finish-4242-1a2b", "a killed writer's finishing file");
    OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
    EXPECT_FALSE(fs::exists(folder + "/.unfinished.mp4.finish-4242-1a2b"));
    ASSERT_EQ(WriteFrames(open, 0, 60), S_OK);
    if (!c.unnamedAvailable) control::FailCall("SinkWriter::UnnamedFile", 0, E_FAIL);
    if (c.failing) control::FailCall(c.failing, c.nth, E_ACCESSDENIED);
    TraceSaid();
    EXPECT_EQ(open.writer->Finalize(), c.failing ? E_ACCESSDENIED : S_OK);
    const std::string said = TraceSaid();
    open.writer.Reset();
    const std::vector<std::string> boxes = mp4_probe::TopLevelBoxes(target);
    if (c.failing) {
      EXPECT_NE(said.find(target + " failed: permission denied; the file was whole before the fast-start copy"),
                std::string::npos)
          << said;
      EXPECT_LT(mp4_probe::IndexOf(boxes, "moof"), boxes.size()) << "still the fragments";
    } else {
      EXPECT_LT(mp4_probe::IndexOf(boxes, "moov"), mp4_probe::IndexOf(boxes, "mdat"));
      EXPECT_EQ(control::CallCount("SinkWriter::FolderSync"), 1);
    }
    const ReadBack kept = ReadMp4(target, true);
    EXPECT_EQ(kept.pictures.size(), 60u);
    EXPECT_NEAR(kept.audioSeconds, 2.0, 0.05);
    EXPECT_EQ(Contents(folder + "/unfinished.finish.mp4"), "the user's own");
    EXPECT_EQ(Contents(folder + "/.unfinished.mp4.finish.mp4"), "the user's own, hidden");
    EXPECT_EQ(EntriesIn(folder), 3) << "the file and the user's two";
  }
}

// Without /proc, where an unnamed file cannot be given a name, the finish still works:
// in a child with an empty /proc of its own (a private mount namespace, so root only).
TEST_F(SinkWriterFiles, WithoutProcTheFinishStillWorks) {
  if (geteuid() != 0) GTEST_SKIP() << "hiding /proc needs root";
  const std::string folder = TempPath("noproc");
  fs::create_directories(folder);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // 0 all well, 2 no namespace, 1 a failure gtest in the child has printed.
    if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", "/proc", "tmpfs", 0, "size=64k") != 0)
      _exit(2);
    const std::string target = folder + "/clip.mp4";
    OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
    EXPECT_EQ(WriteFrames(open, 0, 30), S_OK);
    EXPECT_EQ(open.writer->Finalize(), S_OK);
    open.writer.Reset();
    const std::vector<std::string> boxes = mp4_probe::TopLevelBoxes(target);
    EXPECT_LT(mp4_probe::IndexOf(boxes, "moov"), mp4_probe::IndexOf(boxes, "mdat"));
    EXPECT_EQ(EntriesIn(folder), 1);
    std::fflush(nullptr);
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 2) GTEST_SKIP() << "no private mount namespace here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(ReadMp4(folder + "/clip.mp4", false).videoPts.size(), 30u);
}

// A write that fails mid-fragment: the FFmpeg personality's file is cut back to its whole
// fragments and every packet in it decodes; failing the first write leaves no fragment.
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
    EXPECT_NE(said.find("IMFSinkWriter::Finalize: writing " + target + " failed: disk full; " +
                        (nth == 1 ? "it does not play" : "it plays up to its last whole fragment")),
              std::string::npos)
        << said;
    open.writer.Reset();
    if (nth == 1) continue;
    const ReadBack kept = ReadMp4(target, true);
    EXPECT_GT(kept.videoPts.size(), 0u);
    EXPECT_LT(kept.videoPts.size(), 150u);
    EXPECT_EQ(kept.pictures.size(), kept.videoPts.size());
    EXPECT_EQ(mp4_probe::TopLevelBoxes(target).back(), "mdat") << "ends with a whole fragment";
  }
}

// Every fragment is on the disk before the next is written: one sync a fragment.
TEST_F(SinkWriterFiles, EachFragmentIsSynced) {
  const std::string target = TempPath("synced.mp4");
  OpenWriter open = BeginWriter(target, &kVideo, &kAudio);
  ASSERT_EQ(WriteFrames(open, 0, 90), S_OK);
  ASSERT_EQ(open.writer->Finalize(), S_OK);
  // 3 s of media in quarter-second fragments.
  EXPECT_GE(control::CallCount("SinkWriter::FileSync"), 10);
}

}  // namespace
