// The user's file through a whole export, under both personalities of the writer: only a
// finished export replaces the target, every other way out leaves it byte for byte with
// nothing beside it, a replacement that fails keeps the finished file and names it, an
// earlier export's unfinished file that plays is never destroyed, another export's file
// is never touched, and a path near MAX_PATH is written or refused by name.
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "encoder/export_messages.h"
#include "encoder/export_run.h"
#include "encoder/file_holders.h"
#include "encoder/temporary_name.h"
#include "mf.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/released_file_control.h"
#include "platform/testing/trace_capture.h"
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

// Whether the trace shows a sink writer made for the file at path.
bool WriterMadeAt(const std::vector<std::string>& trace, const fs::path& path) {
  const std::string call = "MFCreateSinkWriterFromURL(" + path.string();
  return std::any_of(trace.begin(), trace.end(), [&](const std::string& c) { return c.rfind(call, 0) == 0; });
}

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

  bool Export(int32_t frames = kFrames, int32_t abortAt = -1, const std::function<void(FakeHost&)>& adjust = {}) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, frames, 48000, 2);
    host.abortAtCall = abortAt;
    host.job.savePath = path.c_str();
    if (adjust) adjust(host);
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
// publishes nothing: an existing target is kept, and none is made where there was none.
// One with sound alone (no picture from the host) is an export and replaces it.
TEST_P(OutputFile, AnExportWithoutASampleKeepsTheEarlierFileAndMakesNone) {
  struct Case {
    const char* what;
    int32_t frames;
    int32_t abortAt;
    bool earlier;
  };
  for (const Case& c : {Case{"stopped before the first frame", kFrames, 0, true}, Case{"no frame", 0, -1, true},
                        Case{"no frame, no earlier file", 0, -1, false},
                        Case{"stopped before the first frame, no earlier file", kFrames, 0, false}}) {
    SCOPED_TRACE(c.what);
    fs::remove(target);
    if (c.earlier) Store(target, kEarlier);
    EXPECT_TRUE(Export(c.frames, c.abortAt));
    EXPECT_EQ(Entries(), c.earlier ? std::vector<std::string>{"out.mp4"} : std::vector<std::string>{});
    if (c.earlier) {
      EXPECT_EQ(Contents(target), kEarlier);
    }
  }
  Store(target, kEarlier);
  EXPECT_TRUE(Export(kFrames, -1, [](FakeHost& host) {
    for (int32_t k = 0; k < kFrames; ++k) host.missingFrames.insert(k);
  }));
  const mp4_probe::File soundOnly = mp4_probe::Probe(target.string());
  EXPECT_TRUE(soundOnly.opened);
  EXPECT_GT(soundOnly.audio.times.size(), 0u);
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
}

// One top-level MP4 box: a 32-bit size, then the type.
std::string Box(const char* type, const std::string& payload) {
  const uint32_t size = uint32_t(8 + payload.size());
  const char bytes[4] = {char(size >> 24), char(size >> 16), char(size >> 8), char(size)};
  return std::string(bytes, 4) + type + payload;
}
// What a killed writer leaves: one that plays (its index whole, as fragments leave it),
// and one that does not (media data whose size was never filled in, no index).
std::string Playable(const std::string& mark) { return Box("ftyp", "isom") + Box("moov", mark) + Box("mdat", "..."); }
std::string Unplayable(const std::string& mark) { return Box("ftyp", "isom") + std::string(4, '\0') + "mdat" + mark; }

// What a killed export left at the temporary name, if it plays, is its user's work: kept
// under the first free `.partial-N.mp4`, byte for byte; an empty one is simply taken over.
TEST_P(OutputFile, AnEarlierUnfinishedFileThatPlaysIsSetAsideNeverDestroyed) {
  Store(folder / "out.partial-1.mp4", Playable("the first killed export"));
  Store(temporary, Playable("the second killed export"));
  EXPECT_TRUE(Export());
  EXPECT_EQ(Contents(folder / "out.partial-1.mp4"), Playable("the first killed export"));
  EXPECT_EQ(Contents(folder / "out.partial-2.mp4"), Playable("the second killed export"));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial-1.mp4", "out.partial-2.mp4"}));
  EXPECT_TRUE(control::TakeMessageBoxes().empty());

  Store(temporary, "");
  EXPECT_TRUE(Export());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial-1.mp4", "out.partial-2.mp4"}));
}

// Unfinished files that do not play (a killed export's under the Windows personality)
// are not kept without end: the newest stays, the older go, and one message says where
// the newest is and how many went. One that plays is kept whatever its age.
TEST_P(OutputFile, OfTheUnfinishedFilesThatDoNotPlayOnlyTheNewestIsKeptAndNamed) {
  const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
  Store(folder / "out.partial-1.mp4", Unplayable("killed an hour ago"));
  fs::last_write_time(folder / "out.partial-1.mp4", hourAgo);
  Store(folder / "out.partial-2.mp4", Playable("killed, and it plays"));
  fs::last_write_time(folder / "out.partial-2.mp4", hourAgo);
  Store(temporary, Unplayable("killed just now"));
  EXPECT_TRUE(Export());
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial-2.mp4", "out.partial-3.mp4"}));
  EXPECT_EQ(Contents(folder / "out.partial-3.mp4"), Unplayable("killed just now"));
  const auto boxes = control::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, export_messages::kNoticeCaption);
  EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONINFORMATION);
  EXPECT_EQ(boxes[0].text, export_messages::kUnplayableKept +
                               standin::FromUtf8((folder / "out.partial-3.mp4").string()) +
                               export_messages::kUnplayableRemoved + u"1" + export_messages::kUnplayableRemovedEnd);
}

// Another export writing at the temporary name (its writer made as this personality makes
// it, shared or not): this one writes under the next name and replaces the target, and
// the other's file is neither moved nor touched.
TEST_P(OutputFile, AnotherExportWritingThereKeepsItsFileAndThisOneTakesTheNextName) {
  Store(target, kEarlier);
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  IMFSinkWriter* other = nullptr;
  const std::u16string otherUrl = standin::FromUtf8(temporary.string());
  ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(otherUrl.c_str()), nullptr, nullptr, &other), S_OK);
  Store(temporary, "the other export's");  // written through another descriptor; the lock is the writer's
  const auto otherFile = fs::status(temporary);
  control::StartTrace();
  EXPECT_TRUE(Export());
  EXPECT_TRUE(WriterMadeAt(control::TakeTrace(), folder / "out.partial-1.mp4"));
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  EXPECT_EQ(Contents(temporary), "the other export's");
  EXPECT_EQ(fs::status(temporary).type(), otherFile.type());
  EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial.mp4"}));
  other->Release();
  MFShutdown();
  CoUninitialize();
}

// A writer that still holds its file after its Release (the Windows personality's answer;
// here until the plug-in's third look at it) and does not give its media sink to be shut
// down: the plug-in waits until nothing holds the file before it replaces the target
// with it or removes it.
TEST_P(OutputFile, AWriterThatHoldsItsFileAfterReleaseIsWaitedFor) {
  struct Case {
    const char* what;
    const char* failing;  // null: a finished export
    const char* operation;
  };
  for (const Case& c :
       {Case{"finished", nullptr, "MoveFileExW"}, Case{"failed", "IMFSinkWriter::Finalize", "DeleteFileW"}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    Store(target, kEarlier);
    control::KeepReleasedWriterFiles(control::ReleasedFiles::kHeld);
    control::FailCall("IMFSinkWriter::GetServiceForStream", 0, E_NOTIMPL);
    control::RunOnCall("CreateFileW", 3, [] { control::CloseReleasedWriterFiles(); });
    int heldAtTheCall = -1;
    control::RunOnCall(c.operation, 1, [&] { heldAtTheCall = control::HeldReleasedWriterFiles(); });
    if (c.failing) control::FailCall(c.failing, 1, E_FAIL);
    EXPECT_EQ(Export(), c.failing == nullptr);
    EXPECT_EQ(heldAtTheCall, 0);
    if (GetParam() == WriterPersonality::kWindows) {
      EXPECT_EQ(control::CallCount("CreateFileW"), 3);
    }
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
    if (c.failing) {
      EXPECT_EQ(Contents(target), kEarlier);
    } else {
      EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
    }
  }
}

// Windows takes at most 259 characters without `\\?\`: a target whose temporary name would
// pass that writes under a short name of its own in the same folder, and one where no
// name fits is refused with a message that names its length (Linux takes it).
TEST_P(OutputFile, ATargetNearMaxPathExportsUnderAShortNameOrIsRefusedByLength) {
  struct Case {
    const char* what;
    size_t length;
    size_t nameLength;  // of the target's file name, ".mp4" included
    bool fits;
  };
  for (const Case& c : {Case{"255 characters, a long name", 255, 60, true}, Case{"259, a short name", 259, 5, false}}) {
    SCOPED_TRACE(c.what);
    fs::path inside = folder;
    while (inside.string().size() + 1 + c.nameLength + 41 <= c.length) inside /= std::string(40, 'd');
    inside /= std::string(c.length - inside.string().size() - 2 - c.nameLength, 'e');
    fs::create_directories(inside);
    const fs::path longTarget = inside / (std::string(c.nameLength - 4, 'n') + ".mp4");
    ASSERT_EQ(longTarget.string().size(), c.length);
    path = standin::FromUtf8(longTarget.string());
    control::StartTrace();
    const bool windows = GetParam() == WriterPersonality::kWindows;
    EXPECT_EQ(Export(), c.fits || !windows);
    std::string writtenAt;
    for (const std::string& call : control::TakeTrace())
      if (call.rfind("MFCreateSinkWriterFromURL(", 0) == 0) writtenAt = call;
    EXPECT_EQ(writtenAt.find((inside / "~wl").string()) != std::string::npos, c.fits) << writtenAt;
    const auto boxes = control::TakeMessageBoxes();
    if (c.fits || !windows) {
      EXPECT_TRUE(boxes.empty());
      EXPECT_EQ(mp4_probe::Probe(longTarget.string()).video.times.size(), size_t(kFrames));
    } else {
      ASSERT_EQ(boxes.size(), 1u);
      EXPECT_EQ(boxes[0].text,
                export_messages::kPathTooLong + std::u16string(u"259") + export_messages::kPathTooLongEnd);
      EXPECT_FALSE(fs::exists(longTarget));
    }
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(inside)) left.push_back(entry.path().filename());
    EXPECT_EQ(left, c.fits || !windows ? std::vector<std::string>{longTarget.filename()} : std::vector<std::string>{});
  }
}

// Before any name is claimed (Media Foundation does not start), or with no save path at
// all, nothing on the disk is touched: an earlier export's unfinished file stays as it
// is, and no temporary file is made in the current folder.
TEST_P(OutputFile, AnExportThatClaimedNoNameTouchesNothing) {
  Store(temporary, Playable("the killed export"));
  control::FailCall("MFStartup", 1, E_FAIL);
  EXPECT_FALSE(Export());
  EXPECT_EQ(Contents(temporary), Playable("the killed export"));
  EXPECT_EQ(control::TakeMessageBoxes().size(), 1u);
  fs::remove(temporary);

  const fs::path before = fs::current_path();
  fs::current_path(folder);
  EXPECT_FALSE(Export(kFrames, -1, [](FakeHost& host) { host.job.savePath = nullptr; }));
  fs::current_path(before);
  EXPECT_EQ(Entries(), std::vector<std::string>{});
}

// What stands at the first temporary name and is no plain file (a named pipe, a device, a
// folder, a link) is left where it is, as it is: never taken over, never moved; the export
// writes under the next name.
TEST_P(OutputFile, WhatIsNoPlainFileAtTheTemporaryNameIsLeftAlone) {
  struct Case {
    const char* what;
    std::function<void()> make;
    fs::file_type type;
  };
  const fs::path elsewhere = folder / "elsewhere.txt";
  for (const Case& c :
       {Case{"a named pipe", [&] { ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0); }, fs::file_type::fifo},
        Case{"a device (as /dev/null; a pipe where this user may make none)",
             [&] {
               if (mknod(temporary.c_str(), S_IFCHR | 0600, makedev(1, 3)) != 0) {
                 ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0);
               }
             },
             fs::file_type::unknown},
        Case{"a folder", [&] { fs::create_directory(temporary); }, fs::file_type::directory},
        Case{"a link", [&] { fs::create_symlink(elsewhere, temporary); }, fs::file_type::symlink}}) {
    SCOPED_TRACE(c.what);
    Store(elsewhere, "a file the link leads to");
    c.make();
    control::StartTrace();
    EXPECT_TRUE(Export());
    EXPECT_TRUE(WriterMadeAt(control::TakeTrace(), folder / "out.partial-1.mp4"));
    const fs::file_type left = fs::symlink_status(temporary).type();
    if (c.type == fs::file_type::unknown) {
      EXPECT_TRUE(left == fs::file_type::character || left == fs::file_type::fifo);
    } else {
      EXPECT_EQ(left, c.type);
    }
    EXPECT_EQ(Contents(elsewhere), "a file the link leads to");
    EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"elsewhere.txt", "out.mp4", "out.partial.mp4"}));
    EXPECT_TRUE(control::TakeMessageBoxes().empty());
    fs::remove(temporary);
  }
}

// Every temporary name taken by files that play: the export is refused before a writer is
// made, every one of them is byte for byte as it was, and a message says why. One at the
// first name that cannot be moved aside is passed over for the next free name.
TEST_P(OutputFile, TakenTemporaryNamesAreNeverWrittenOver) {
  Store(temporary, Playable("slot 0"));
  for (int n = 1; n <= 99; ++n)
    Store(folder / ("out.partial-" + std::to_string(n) + ".mp4"), Playable("slot " + std::to_string(n)));
  EXPECT_FALSE(Export());
  EXPECT_EQ(control::CallCount("MFCreateSinkWriterFromURL"), 0);
  EXPECT_EQ(Contents(temporary), Playable("slot 0"));
  for (int n = 1; n <= 99; ++n)
    EXPECT_EQ(Contents(folder / ("out.partial-" + std::to_string(n) + ".mp4")), Playable("slot " + std::to_string(n)));
  EXPECT_FALSE(fs::exists(target));
  const auto boxes = control::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, export_messages::kErrorCaption);
  EXPECT_EQ(boxes[0].text,
            export_messages::kNoFreeName + standin::FromUtf8(temporary.string()) + export_messages::kNoFreeNameEnd);

  for (int n = 1; n <= 99; ++n) fs::remove(folder / ("out.partial-" + std::to_string(n) + ".mp4"));
  control::ResetControls();
  control::FailCall("MoveFileExW", 1, E_ACCESSDENIED);
  EXPECT_TRUE(Export());
  EXPECT_EQ(Contents(temporary), Playable("slot 0"));
  EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
  EXPECT_EQ(Entries(), (std::vector<std::string>{"out.mp4", "out.partial.mp4"}));
}

// A target that was not there when the export began and appeared while it ran (another
// program's file) is kept: the finished export stays under its temporary name, whole, and
// one message says where it is.
TEST_P(OutputFile, AFileThatAppearedAtTheTargetMeanwhileIsKept) {
  control::RunOnCall("MoveFileExW", 1, [&] { Store(target, "appeared meanwhile"); });
  EXPECT_FALSE(Export());
  EXPECT_EQ(Contents(target), "appeared meanwhile");
  EXPECT_EQ(mp4_probe::Probe(temporary.string()).video.times.size(), size_t(kFrames));
  const auto boxes = control::TakeMessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, export_messages::kAppearedMeanwhile + standin::FromUtf8(temporary.string()));
}

// A second export of the same target that starts between the first one's finish and its
// replacement of the target finds the finished file held: it writes under the next name,
// and the first export's file is neither moved nor lost. Both replace the target in turn.
TEST_P(OutputFile, AFinishedFileIsHeldUntilItTakesTheTargetsPlace) {
  Store(target, kEarlier);
  bool secondDone = false;
  control::RunOnCall("MoveFileExW", 1, [&] {
    control::StartTrace();
    secondDone = Export(10);
    EXPECT_TRUE(WriterMadeAt(control::TakeTrace(), folder / "out.partial-1.mp4"));
    EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), 10u);
  });
  EXPECT_TRUE(Export());
  EXPECT_TRUE(secondDone);
  EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
  EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
}

// Looking at a name and making the writer there are two steps: another export whose writer
// takes the name in between keeps it, and this export claims the next free name. So too
// for a short name, which another long target in the same folder may share (four hex
// digits of its name).
TEST_P(OutputFile, ANameAnotherWriterTookAfterItWasLookedAtIsPassedOver) {
  fs::path inside = folder;
  while (inside.string().size() + 1 + 60 + 41 <= 255) inside /= std::string(40, 'd');
  inside /= std::string(255 - inside.string().size() - 2 - 60, 'e');
  fs::create_directories(inside);
  const fs::path longTarget = inside / (std::string(56, 'n') + ".mp4");
  for (const fs::path& at : {target, longTarget}) {
    SCOPED_TRACE(at.string());
    control::ResetControls();
    path = standin::FromUtf8(at.string());
    const std::string first = temporary_name::SlotNameOf(std::string_view(at.string()), 0);
    const std::string second = temporary_name::SlotNameOf(std::string_view(at.string()), 1);
    IMFSinkWriter* other = nullptr;
    const std::u16string otherUrl = standin::FromUtf8(first);
    control::RunOnCall("MFCreateSinkWriterFromURL", 1, [&] {
      EXPECT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(otherUrl.c_str()), nullptr, nullptr, &other), S_OK);
    });
    bool heldAtTheReplacement = false;
    control::RunOnCall("MoveFileExW", 1, [&] {
      heldAtTheReplacement = fs::exists(first);
      other->Release();
    });
    control::StartTrace();
    EXPECT_TRUE(Export());
    EXPECT_TRUE(heldAtTheReplacement);
    const std::vector<std::string> trace = control::TakeTrace();
    EXPECT_NE(std::find(trace.begin(), trace.end(), "MoveFileExW(" + second + "," + at.string() + ",flags=8)"),
              trace.end());
    EXPECT_EQ(mp4_probe::Probe(at.string()).video.times.size(), size_t(kFrames));
    EXPECT_TRUE(control::TakeMessageBoxes().empty());
  }
  EXPECT_NE(temporary_name::SlotNameOf(std::string_view(longTarget.string()), 0).find("/~wl"), std::string::npos);
}

// A writer whose file outlives its Release (the Windows writer's, here until the test
// closes it). Its media sink, shut down before the Release, lets go of the file at once:
// one look finds it free, a finished export takes the target's place and a failed one's
// file is gone before the export returns. A writer that does not give its sink leaves
// the file held: the wait before the replacement says after a second that it still
// waits, ends after its bound of polls, says so for a debugger, and the export goes on;
// that writer's file shares deletion, so the target is replaced. The FFmpeg writer's
// finished file is a new one under the name, which its released writer does not hold (nor
// keeps after Release): one look finds it free.
TEST_P(OutputFile, TheWriterLetsGoOfItsFileAtTheSinksShutdownOrIsWaitedForABoundedWhile) {
  struct Case {
    const char* what;
    bool sinkGiven;
    bool finished;
  };
  for (const Case& c : {Case{"sink shut down, finished", true, true}, Case{"sink shut down, failed", true, false},
                        Case{"no sink given, finished", false, true}}) {
    SCOPED_TRACE(c.what);
    control::ResetControls();
    Store(target, kEarlier);
    control::KeepReleasedWriterFiles(control::ReleasedFiles::kHeld);
    if (!c.sinkGiven) control::FailCall("IMFSinkWriter::GetServiceForStream", 0, E_NOTIMPL);
    if (!c.finished) control::FailCall("IMFSinkWriter::Finalize", 1, E_FAIL);
    int opensBefore = -1;
    control::RunOnCall("IMFSinkWriter::Finalize", 1, [&] { opensBefore = control::CallCount("CreateFileW"); });
    control::TakeTraceLines();
    EXPECT_EQ(Export(), c.finished);
    const bool waits = GetParam() == WriterPersonality::kWindows && !c.sinkGiven;
    EXPECT_EQ(control::CallCount("CreateFileW") - opensBefore, waits ? file_holders::kMostPolls : 1);
    const std::string gaveUp =
        "OutputDebugStringW: Wavelark: the writer still holds its file after five seconds; "
        "going on: " +
        temporary.string();
    const std::string stillWaits =
        "OutputDebugStringW: Wavelark: the writer still holds its file after a second: " + temporary.string();
    const std::vector<std::string> trace = control::TakeTraceLines();
    EXPECT_EQ(std::find(trace.begin(), trace.end(), stillWaits) != trace.end(), waits);
    EXPECT_EQ(std::find(trace.begin(), trace.end(), gaveUp) != trace.end(), waits);
    EXPECT_EQ(control::HeldReleasedWriterFiles(), waits ? 1 : 0);
    EXPECT_EQ(Entries(), std::vector<std::string>{"out.mp4"});
    control::CloseReleasedWriterFiles();
    EXPECT_TRUE(control::TakeMessageBoxes().empty());
    if (c.finished) {
      EXPECT_EQ(mp4_probe::Probe(target.string()).video.times.size(), size_t(kFrames));
    } else {
      EXPECT_EQ(Contents(target), kEarlier);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Personalities, OutputFile,
                         ::testing::Values(WriterPersonality::kFfmpeg, WriterPersonality::kWindows),
                         [](const auto& param) {
                           return std::string(param.param == WriterPersonality::kWindows ? "Windows" : "Ffmpeg");
                         });

}  // namespace
