#include "encoder/export_run.h"

#include <stdlib.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "encoder/export_messages.h"
#include "platform/testing/com_control.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/window_driver.h"
#include "platform/testing/writer_personality.h"
#include "plugin/output_plugin_table.h"
#include "settings/export_settings.h"
#include "settings/plugin_state.h"
#include "standin/utf16_conversion.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/host_window.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"
#include "ui/settings_window.h"

namespace {

namespace control = standin::testing;
using pump_test::EventLog;
using pump_test::FakeHost;

// Held as strings so that comparisons go by content, and so that the fault table can point at
// them.
const std::u16string kCaption = export_messages::kErrorCaption;
const std::u16string kStartupMessage = export_messages::kStartup;
const std::u16string kSetupMessage = export_messages::kSetup;

// The calls that make up an export's shape: creations, releases of what it created,
// the message, the teardown. Details are dropped except the released interface.
std::vector<std::string> Skeleton(const std::vector<std::string>& trace) {
  static const std::vector<std::string> kept = {
      "MFStartup",    "MFCreateSinkWriterFromURL", "MFCreateMediaType",      "IMFSinkWriter::BeginWriting",
      "MessageBoxW",  "IMFSinkWriter::Finalize",   "IMFMediaSink::Shutdown", "MFShutdown",
      "DestroyWindow"};
  std::vector<std::string> skeleton;
  for (const std::string& call : trace) {
    const std::string name = call.substr(0, call.find('('));
    if (call == "IUnknown::Release(IMFMediaType)" || call == "IUnknown::Release(IMFMediaSink)" ||
        call == "IUnknown::Release(IMFSinkWriter)")
      skeleton.push_back(call);
    else if (std::find(kept.begin(), kept.end(), name) != kept.end())
      skeleton.push_back(name);
  }
  return skeleton;
}

// The skeleton of a set-up that made `types` media types, with BeginWriting reached or not.
std::vector<std::string> SetupSkeleton(int types, bool beginWriting) {
  // The types are released together at the end of the set-up, after BeginWriting if it was
  // reached. The list assumes that each creation succeeded. Where one fails there is a call
  // without a release, and the expected list has to be written out by hand.
  std::vector<std::string> calls = {"MFStartup", "MFCreateSinkWriterFromURL"};
  for (int t = 0; t < types; ++t) calls.push_back("MFCreateMediaType");
  if (beginWriting) calls.push_back("IMFSinkWriter::BeginWriting");
  for (int t = 0; t < types; ++t) calls.push_back("IUnknown::Release(IMFMediaType)");
  return calls;
}

// Takes the first list by value and appends to that copy, so shared lists such as kTeardown stay
// as they are.
std::vector<std::string> Then(std::vector<std::string> calls, const std::vector<std::string>& more) {
  calls.insert(calls.end(), more.begin(), more.end());
  return calls;
}

const std::vector<std::string> kTeardown = {"IMFSinkWriter::Finalize", "IMFMediaSink::Shutdown",
                                            "IUnknown::Release(IMFMediaSink)", "IUnknown::Release(IMFSinkWriter)",
                                            "MFShutdown"};

class ExportRun : public FreshStateTest {
 protected:
  void SetUp() override {
    folder = scratch.Path();
    path = standin::FromUtf8((folder / "out.mp4").string());
    startupsBefore = control::LiveStartups();
    comBefore = control::ThreadComCount();
  }

  bool Export(FakeHost& host) {
    // The pointer goes into a member of the fixture, so it stays valid for as many exports as a
    // test runs.
    host.job.savePath = path.c_str();
    return RunExport(&host.job);
  }

  bool FileMade() const { return std::filesystem::exists(standin::ToUtf8(path)); }
  // What the export left in its folder, by name: the target, or nothing at all.
  std::vector<std::string> FolderEntries() const {
    // The directory is listed in no particular order, which does not matter while the lists
    // compared hold one name at most.
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.push_back(entry.path().filename());
    return names;
  }

  // Relative to the start of the test: a test that makes MFShutdown itself throw leaves
  // its start counted for good.
  void ExpectNothingLeft() const {
    EXPECT_EQ(control::LiveStartups(), startupsBefore);
    EXPECT_EQ(control::LiveSinkWriters(), 0);
    EXPECT_EQ(control::LiveMediaObjects(), 0);
    EXPECT_EQ(control::LiveWriterThreads(), 0);
    EXPECT_EQ(control::ThreadComCount(), comBefore);
  }

  ScratchFolder scratch;
  std::filesystem::path folder;
  std::u16string path;
  int startupsBefore = 0;
  int comBefore = 0;
};

TEST_F(ExportRun, MakesAndReleasesEverythingInOrder) {
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 1, 48000, 2);
  control::StartTrace();
  EXPECT_TRUE(Export(host));
  std::vector<std::string> trace;
  // The writer's own operations on its threads (file writes, encoding) interleave at random.
  for (const std::string& call : control::TakeTrace())
    if (call.rfind("SinkWriter::", 0) != 0) trace.push_back(call);
  const std::string file = standin::ToUtf8(path);
  const std::string temporary = (folder / "out.partial.mp4").string();
  const std::vector<std::string> expected = {
      "CoInitializeEx(apartment)",
      "MFStartup(version=131184,flags=0)",
      // Whether there is a target to replace, then the first temporary name.
      "GetFileAttributesExW(" + file + ")",
      "GetFileAttributesExW(" + temporary + ")",
      "MFCreateAttributes(initialSize=2)",
      "IMFAttributes::SetUINT32(MF_READWRITE_ENABLE_HARDWARE_TRANSFORMS=1)",
      "IMFAttributes::SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING=1)",
      "MFCreateSinkWriterFromURL(" + temporary + ",attributes)",
      "IUnknown::Release(IMFAttributes)",
      "MFCreateMediaType",
      "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE=MFMediaType_Video)",
      "IMFMediaType::SetGUID(MF_MT_SUBTYPE=MFVideoFormat_H264)",
      "IMFMediaType::SetUINT32(MF_MT_AVG_BITRATE=8480)",
      "IMFMediaType::SetUINT64(MF_MT_FRAME_SIZE=64:48)",
      "IMFMediaType::SetUINT64(MF_MT_FRAME_RATE=30:1)",
      "IMFMediaType::SetUINT32(MF_MT_INTERLACE_MODE=2)",
      "IMFMediaType::SetUINT32(MF_MT_MPEG2_PROFILE=100)",
      "IMFSinkWriter::AddStream(MFMediaType_Video/MFVideoFormat_H264)",
      "MFCreateMediaType",
      "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE=MFMediaType_Video)",
      "IMFMediaType::SetGUID(MF_MT_SUBTYPE=MFVideoFormat_RGB24)",
      "IMFMediaType::SetUINT64(MF_MT_FRAME_SIZE=64:48)",
      "IMFMediaType::SetUINT64(MF_MT_FRAME_RATE=30:1)",
      "IMFMediaType::SetUINT32(MF_MT_INTERLACE_MODE=2)",
      "IMFMediaType::SetUINT32(MF_MT_DEFAULT_STRIDE=192)",
      "IMFSinkWriter::SetInputMediaType(stream=0,MFMediaType_Video/MFVideoFormat_RGB24)",
      "MFCreateMediaType",
      "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE=MFMediaType_Audio)",
      "IMFMediaType::SetGUID(MF_MT_SUBTYPE=MFAudioFormat_AAC)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND=48000)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_NUM_CHANNELS=2)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND=16000)",
      "IMFMediaType::SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION=41)",
      "IMFSinkWriter::AddStream(MFMediaType_Audio/MFAudioFormat_AAC)",
      "MFCreateMediaType",
      "IMFMediaType::SetGUID(MF_MT_MAJOR_TYPE=MFMediaType_Audio)",
      "IMFMediaType::SetGUID(MF_MT_SUBTYPE=MFAudioFormat_PCM)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND=48000)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_NUM_CHANNELS=2)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE=16)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT=4)",
      "IMFMediaType::SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND=192000)",
      "IMFSinkWriter::SetInputMediaType(stream=1,MFMediaType_Audio/MFAudioFormat_PCM)",
      "IMFSinkWriter::BeginWriting",
      "IUnknown::Release(IMFMediaType)",
      "IUnknown::Release(IMFMediaType)",
      "IUnknown::Release(IMFMediaType)",
      "IUnknown::Release(IMFMediaType)",
      "MFCreateMemoryBuffer(9216)",
      "IMFMediaBuffer::Lock",
      "IMFMediaBuffer::Unlock",
      "IMFMediaBuffer::SetCurrentLength(9216)",
      "MFCreateSample",
      "IMFSample::AddBuffer",
      "IMFSample::SetSampleTime(0)",
      "IMFSample::SetSampleDuration(333333)",
      "IMFSinkWriter::WriteSample(stream=0,time=0,duration=333333)",
      "IUnknown::Release(IMFSample)",
      "IUnknown::Release(IMFMediaBuffer)",
      "MFCreateMemoryBuffer(6400)",
      "IMFMediaBuffer::Lock",
      "IMFMediaBuffer::Unlock",
      "IMFMediaBuffer::SetCurrentLength(6400)",
      "MFCreateSample",
      "IMFSample::AddBuffer",
      "IMFSample::SetSampleTime(0)",
      "IMFSample::SetSampleDuration(333333)",
      "IMFSinkWriter::WriteSample(stream=1,time=0,duration=333333)",
      "IUnknown::Release(IMFSample)",
      "IUnknown::Release(IMFMediaBuffer)",
      "IMFSinkWriter::GetStatistics(stream=0)",
      "IMFSinkWriter::Finalize",
      // The media sink lets go of the file now, whatever the writer's Release would leave.
      "IMFSinkWriter::GetServiceForStream(media sink)",
      "IMFMediaSink::Shutdown",
      "IUnknown::Release(IMFMediaSink)",
      "IUnknown::Release(IMFSinkWriter)",
      "MFShutdown",
      // Nothing holds the finished file any more: the writer let go of it, and the export
      // holds it, sharing only its own rename, until it has the target's name.
      "CreateFileW(" + temporary + ",access=2147483648,share=4)",
      // No file was there to replace: the finished one takes the name without replacing.
      "MoveFileExW(" + temporary + "," + file + ",flags=8)",
      "MoveFileExW::FolderSync(" + file + ")",
      "CoUninitialize",
  };
  EXPECT_EQ(trace, expected);
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  ExpectNothingLeft();
}

// One row of the outcome table: the call that fails and what the export must do about it. Result
// and message are separate because an export can fail without telling the user.
struct FaultCase {
  const char* name;
  const char* operation;
  // Calls are counted from 1, so the second AddStream is the audio stream's.
  int nth;
  bool result;
  const std::u16string* message;  // null: none
  // The reduced trace shows no AddStream or SetInputMediaType, so a refusal there appears as the
  // number of types made before it.
  std::vector<std::string> skeleton;
  bool fileMade;
};

class ExportRunFaults : public ExportRun, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(ExportRunFaults, EndAsTheOutcomeTableSays) {
  const FaultCase& c = GetParam();
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
  // The fault is armed before tracing starts, so the recorded list belongs to the export alone.
  control::FailCall(c.operation, c.nth, E_FAIL);
  control::StartTrace();
  EXPECT_EQ(Export(host), c.result);
  const auto trace = control::TakeTrace();
  EXPECT_EQ(Skeleton(trace), c.skeleton);
  // Without a store the writer is made without attributes, not with a dangling one.
  const bool storeMade = std::string(c.operation) != "MFCreateAttributes";
  for (const std::string& call : trace) {
    if (call.rfind("MFCreateSinkWriterFromURL", 0) == 0) {
      // A writer made with a store is recorded with ",attributes)" at the end. If the start fails
      // no writer call is recorded, and this check does not run.
      EXPECT_EQ(call.find(",attributes)") != std::string::npos, storeMade) << call;
    }
  }
  const auto boxes = control::TakeMessageBoxes();
  if (c.message) {
    ASSERT_EQ(boxes.size(), 1u);
    // The message has no owner window, so it does not depend on any window of the host.
    EXPECT_EQ(boxes[0].owner, nullptr);
    EXPECT_EQ(boxes[0].caption, kCaption);
    EXPECT_EQ(boxes[0].text, *c.message);
    EXPECT_EQ(boxes[0].style, MB_OK | MB_ICONERROR);
  } else {
    EXPECT_TRUE(boxes.empty());
  }
  // The whole folder is compared rather than the target alone, so a forgotten temporary file fails
  // the test too.
  EXPECT_EQ(FolderEntries(), c.fileMade ? std::vector<std::string>{"out.mp4"} : std::vector<std::string>{});
  ExpectNothingLeft();
}

// Also the shape of an export whose samples or Finalize fail: the calls are the same, and only the
// result and the missing file tell them apart. It is built from kTeardown at start-up, so it has
// to be defined below it.
const std::vector<std::string> kPumped = Then(SetupSkeleton(4, true), kTeardown);

INSTANTIATE_TEST_SUITE_P(
    Outcomes, ExportRunFaults,
    ::testing::Values(
        FaultCase{"StartupFails", "MFStartup", 1, false, &kStartupMessage, {"MFStartup", "MessageBoxW"}, false},
        FaultCase{"NoComOnTheThread", "CoInitializeEx", 1, false, &kStartupMessage, {"MessageBoxW"}, false},
        FaultCase{"NoWriterAttributes", "MFCreateAttributes", 1, true, nullptr, kPumped, true},
        FaultCase{"AFailingAttributeSetterGoesUnnoticed", "IMFAttributes::SetUINT32", 1, true, nullptr, kPumped, true},
        FaultCase{"WriterNotCreated",
                  "MFCreateSinkWriterFromURL",
                  1,
                  false,
                  nullptr,
                  {"MFStartup", "MFCreateSinkWriterFromURL", "MFShutdown"},
                  false},
        FaultCase{"FirstTypeNotMade", "MFCreateMediaType", 1, false, &kSetupMessage,
                  Then({"MFStartup", "MFCreateSinkWriterFromURL", "MFCreateMediaType", "MessageBoxW"}, kTeardown),
                  false},
        FaultCase{"VideoStreamRefused", "IMFSinkWriter::AddStream", 1, false, &kSetupMessage,
                  Then(SetupSkeleton(1, false), Then({"MessageBoxW"}, kTeardown)), false},
        FaultCase{"VideoInputRefused", "IMFSinkWriter::SetInputMediaType", 1, false, &kSetupMessage,
                  Then(SetupSkeleton(2, false), Then({"MessageBoxW"}, kTeardown)), false},
        FaultCase{"AudioStreamRefused", "IMFSinkWriter::AddStream", 2, false, &kSetupMessage,
                  Then(SetupSkeleton(3, false), Then({"MessageBoxW"}, kTeardown)), false},
        FaultCase{"AudioInputTypeNotMade", "MFCreateMediaType", 4, false, &kSetupMessage,
                  Then({"MFStartup", "MFCreateSinkWriterFromURL", "MFCreateMediaType", "MFCreateMediaType",
                        "MFCreateMediaType", "MFCreateMediaType", "IUnknown::Release(IMFMediaType)",
                        "IUnknown::Release(IMFMediaType)", "IUnknown::Release(IMFMediaType)", "MessageBoxW"},
                       kTeardown),
                  false},
        FaultCase{"AudioInputRefused", "IMFSinkWriter::SetInputMediaType", 2, false, &kSetupMessage,
                  Then(SetupSkeleton(4, false), Then({"MessageBoxW"}, kTeardown)), false},
        FaultCase{"BeginWritingFails", "IMFSinkWriter::BeginWriting", 1, false, &kSetupMessage,
                  Then(SetupSkeleton(4, true), Then({"MessageBoxW"}, kTeardown)), false},
        FaultCase{"RefusedSamples", "IMFSinkWriter::WriteSample", 0, false, nullptr, kPumped, false},
        FaultCase{"FinalizeFails", "IMFSinkWriter::Finalize", 1, false, nullptr, kPumped, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST_F(ExportRun, RefusesAJobItsArithmeticCannotCarryBeforePumping) {
  struct Case {
    int32_t width, height, rate, scale;
  };
  // No positive source rate; a negative size; a frame of 2^31 bytes or more.
  for (const Case& c : {Case{64, 48, 0, 1}, Case{64, 48, -30, 1}, Case{-64, -48, 30, 1}, Case{32768, 21846, 30, 1}}) {
    EventLog log;
    FakeHost host(log, c.width, c.height, c.rate, c.scale, 10, 48000, 2);
    control::ResetControls();
    control::StartTrace();
    EXPECT_FALSE(Export(host));
    // No media type appears in the list: the job is refused once the writer exists but before the
    // first type is made.
    EXPECT_EQ(Skeleton(control::TakeTrace()),
              Then({"MFStartup", "MFCreateSinkWriterFromURL", "MessageBoxW"}, kTeardown))
        << c.width << "x" << c.height << " at " << c.rate << "/" << c.scale;
    const auto boxes = control::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, kSetupMessage);
    EXPECT_TRUE(log.empty());
    ExpectNothingLeft();
  }
}

TEST_F(ExportRun, NoExceptionLeavesAndTheTeardownStillRuns) {
  struct Case {
    const char* operation;
    bool result;
  };
  // The results differ because an exception in MFShutdown comes when the file is already finished,
  // so the export still counts as done. In the other rows the exception cuts the work short.
  for (const Case& c :
       {Case{"MFStartup", false}, Case{"MFCreateMediaType", false}, Case{"IMFSinkWriter::WriteSample", false},
        Case{"MessageBoxW", false}, Case{"IMFSinkWriter::Finalize", false}, Case{"MFShutdown", true}}) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
    control::ResetControls();
    // The message box is reached only if something goes wrong first, so this row also needs a
    // set-up failure.
    if (std::string(c.operation) == "MessageBoxW") control::FailCall("MFCreateMediaType", 1, E_FAIL);
    control::ThrowOnCall(c.operation, 1);
    // Starts as the opposite of the expected result, so an exception that escapes Export cannot
    // pass the check below by leaving it untouched.
    bool result = !c.result;
    EXPECT_NO_THROW(result = Export(host)) << c.operation;
    EXPECT_EQ(result, c.result) << c.operation;
    // A shutdown that throws cannot have shut down; everything else must be gone.
    if (std::string(c.operation) != "MFShutdown") ExpectNothingLeft();
  }
  // Messages are not checked in this test, only removed.
  control::TakeMessageBoxes();
}

TEST_F(ExportRun, MediaTypesCarryTheExactOutputRate) {
  struct Case {
    int32_t rate, scale, customFps;
    const char* frameRate;
  };
  // Rates are reduced to lowest terms: 60000/2002 becomes 30000:1001 and 50/2 becomes 25:1. A
  // scale of 0 counts as 1. A custom rate replaces the source's entirely, so 30000/1001 with 60
  // gives 60:1.
  for (const Case& c :
       {Case{30000, 1001, 0, "30000:1001"}, Case{60000, 2002, 0, "30000:1001"}, Case{24000, 1001, 0, "24000:1001"},
        Case{50, 2, 0, "25:1"}, Case{30, 0, 0, "30:1"}, Case{30000, 1001, 60, "60:1"}}) {
    EventLog log;
    FakeHost host(log, 64, 48, c.rate, c.scale, 1, 48000, 2);
    ExportSettings.UseCustomFPS = c.customFps != 0;
    // With the custom rate switched off the setting still holds 30, and the expected 24000:1001
    // and 25:1 show that it is ignored.
    ExportSettings.OutputFPS = c.customFps != 0 ? c.customFps : 30;
    control::StartTrace();
    EXPECT_TRUE(Export(host));
    const auto trace = control::TakeTrace();
    // Two matches are due, one for the encoded video type and one for the raw frames fed to it.
    EXPECT_EQ(std::count(trace.begin(), trace.end(),
                         std::string("IMFMediaType::SetUINT64(MF_MT_FRAME_RATE=") + c.frameRate + ")"),
              2)
        << c.rate << "/" << c.scale;
  }
}

// A target size gives the picture's encoder a cap with its input type; a writer that
// refuses the type with the cap is given the type alone, and the export goes on.
TEST_F(ExportRun, AnEncoderThatTakesNoCapStillExportsTheTargetSize) {
  EventLog log;
  FakeHost host(log, 64, 48, 30, 1, 60, 48000, 2);  // two whole seconds, so a cap
  ExportSettings.UseTargetSize = true;
  ExportSettings.TargetSizeMB = 1.0;
  control::FailCall("IMFSinkWriter::SetInputMediaType", 1, E_INVALIDARG);
  control::StartTrace();
  EXPECT_TRUE(Export(host));
  const auto trace = control::TakeTrace();
  EXPECT_EQ(
      std::count_if(trace.begin(), trace.end(),
                    [](const std::string& call) { return call.rfind("IMFSinkWriter::SetInputMediaType(", 0) == 0; }),
      3);
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  EXPECT_EQ(FolderEntries(), std::vector<std::string>{"out.mp4"});
}

// Nothing is published: where there was no file, none is made.
TEST_F(ExportRun, EmptyAndAbortedExportsAreFinalizedAndSucceed) {
  struct Case {
    int32_t frameCount;
    int32_t abortAt;
  };
  // A negative frame count is no frame at all, as 0 is: writing begins, no callback runs.
  for (const Case& c : {Case{0, -1}, Case{-30, -1}, Case{5, 0}}) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, c.frameCount, 48000, 2);
    host.abortAtCall = c.abortAt;
    control::ResetControls();
    EXPECT_TRUE(Export(host)) << c.frameCount;
    EXPECT_EQ(control::CallCount("IMFSinkWriter::BeginWriting"), 1) << c.frameCount;
    EXPECT_EQ(control::CallCount("IMFSinkWriter::WriteSample"), 0) << c.frameCount;
    EXPECT_EQ(control::CallCount("IMFSinkWriter::Finalize"), 1) << c.frameCount;
    EXPECT_EQ(control::CallCount("MFShutdown"), 1) << c.frameCount;
    EXPECT_EQ(log.empty(), c.abortAt < 0) << c.frameCount;
    EXPECT_TRUE(control::TakeMessageBoxes().empty()) << c.frameCount;
    EXPECT_TRUE(FolderEntries().empty()) << c.frameCount;
    ExpectNothingLeft();
  }
}

// The first sample the writer refuses ends the pump and Finalize follows at once; the
// export did not write what it was asked, so its result is false whether or not
// Finalize then finishes the file.
TEST_F(ExportRun, ARefusedSampleEndsThePumpWithFalse) {
  // Whether Finalize succeeds must make no difference to what the caller sees, so both outcomes
  // run through the same checks.
  for (const bool finalizeFails : {false, true}) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 10, 48000, 2);
    control::ResetControls();
    control::FailCall("IMFSinkWriter::WriteSample", 3, E_FAIL);
    if (finalizeFails) control::FailCall("IMFSinkWriter::Finalize", 1, E_FAIL);
    control::StartTrace();
    EXPECT_FALSE(Export(host));
    const auto trace = control::TakeTrace();
    // The third write is output frame 1's picture: its audio is never asked for.
    auto refusal = trace.begin();
    // Stops one past the third write, because the step to the next call still happens after the
    // count reaches 3. What remains is what the export did after the refusal. Writes 1 and 2 were
    // the picture and sound of frame 0.
    for (int writes = 0; writes < 3 && refusal != trace.end(); ++refusal)
      if (refusal->rfind("IMFSinkWriter::WriteSample", 0) == 0) ++writes;
    EXPECT_EQ(Skeleton({refusal, trace.end()}), kTeardown);
    // A further sample would need a buffer of its own, so no buffer after the refusal means no
    // more data was prepared.
    EXPECT_EQ(std::count_if(refusal, trace.end(),
                            [](const std::string& call) { return call.rfind("MFCreateMemoryBuffer", 0) == 0; }),
              0);
    EXPECT_EQ(log.back(), "video 1");
    EXPECT_EQ(control::CallCount("IMFSinkWriter::WriteSample"), 3);
    EXPECT_EQ(control::CallCount("IMFSinkWriter::Finalize"), 1);
    EXPECT_TRUE(control::TakeMessageBoxes().empty());
    ExpectNothingLeft();
  }
}

// A stream that fails on the writer's own threads (its encoder refuses a frame, or memory
// runs out there) makes the writer refuse the next sample, which ends the pump, and
// Finalize reports the failure: false, with no message, nothing of the writer left, the
// user's earlier file at the target as it was, and no temporary file beside it.
TEST_F(ExportRun, AFailureOnTheWritersOwnThreadsEndsTheExportWithFalse) {
  constexpr int32_t kFrames = 90;
  const std::string earlier = "the user's earlier export";
  const std::filesystem::path target = folder / "out.mp4";
  const std::filesystem::path partial = folder / "out.partial.mp4";
  struct Case {
    const char* operation;
    int nth;
    bool throws;
  };
  // The rows cover both streams, a reported failure and a thrown one, and a failure at the first
  // frame and at the 60th, when much of the file is already written.
  for (const Case& c : {Case{"SinkWriter::VideoEncode", 1, false}, Case{"SinkWriter::VideoEncode", 1, true},
                        Case{"SinkWriter::AudioEncode", 1, false}, Case{"SinkWriter::AudioEncode", 1, true},
                        Case{"SinkWriter::VideoEncode", 60, false}}) {
    SCOPED_TRACE(std::string(c.operation) + " call " + std::to_string(c.nth) + (c.throws ? " throwing" : " failing"));
    // Written afresh for each row. The unnamed stream closes at the end of this statement, so the
    // file is complete before the export begins.
    std::ofstream(target, std::ios::binary) << earlier;
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, kFrames, 48000, 2);
    control::ResetControls();
    if (c.throws)
      control::ThrowOnCall(c.operation, c.nth);
    else
      control::FailCall(c.operation, c.nth, E_FAIL);
    EXPECT_FALSE(Export(host));
    // Makes sure the fault was reached, as the export could otherwise have failed for another
    // reason.
    EXPECT_GE(control::CallCount(c.operation), c.nth);
    // The queues between the pump and the threads are short: the refusal comes long
    // before the last of the 180 samples.
    EXPECT_LT(control::CallCount("IMFSinkWriter::WriteSample"), 2 * kFrames);
    EXPECT_EQ(control::CallCount("IMFSinkWriter::Finalize"), 1);
    EXPECT_TRUE(control::TakeMessageBoxes().empty());
    ExpectNothingLeft();
    std::ifstream in(target, std::ios::binary);
    // Comparing the content and not just the presence of the file catches an export that replaced
    // it or cut it short.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), earlier);
    EXPECT_FALSE(std::filesystem::exists(partial));
  }
}

// A job a host must never pass is refused before anything starts: no platform call, no
// message, no callback, no file.
TEST_F(ExportRun, RefusesAMissingJobOrCallbackBeforeStarting) {
  EXPECT_FALSE(RunExport(nullptr));
  // One callback is taken away per pass while the other three stay, so each is shown to be
  // required by itself.
  for (int missing = 0; missing < 4; ++missing) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
    host.job.savePath = path.c_str();
    if (missing == 0) host.job.getVideo = nullptr;
    if (missing == 1) host.job.getAudio = nullptr;
    if (missing == 2) host.job.isAbort = nullptr;
    if (missing == 3) host.job.showProgress = nullptr;
    control::StartTrace();
    EXPECT_FALSE(RunExport(&host.job)) << missing;
    // Not even MFStartup may appear, so there is nothing to shut down afterwards.
    EXPECT_TRUE(control::TakeTrace().empty()) << missing;
    EXPECT_TRUE(log.empty()) << missing;
    EXPECT_FALSE(FileMade()) << missing;
  }
  EXPECT_TRUE(control::TakeMessageBoxes().empty());
  ExpectNothingLeft();
}

// COM on the editor's thread as Media Foundation asks, under the Windows personality,
// whose writer needs it, whatever the thread already has: nothing (the export's own
// call, S_OK), the single-threaded apartment (S_FALSE), the multithreaded one
// (RPC_E_CHANGED_MODE: usable, and not the export's to take back). The host's callbacks
// run in the apartment the export had, and once it returns the thread's count and model
// are as they were. A CoInitializeEx that fails ends the export as a Media Foundation
// that does not start, and nothing is taken back.
TEST_F(ExportRun, HasComOnTheEditorsThreadAndLeavesItAsItWas) {
  control::SetWriterPersonality(standin::WriterPersonality::kWindows);
  constexpr int kNone = -1;
  const struct {
    const char* what;
    int before;  // the thread's model before the export, or kNone
    bool fails;  // CoInitializeEx fails
    const char* during;
    int takenBack;  // CoUninitialize calls
  } rows[] = {
      {"a thread without COM", kNone, false, "apartment", 1},
      {"a single-threaded apartment", int(COINIT_APARTMENTTHREADED), false, "apartment", 1},
      {"the multithreaded apartment", int(COINIT_MULTITHREADED), false, "multithreaded", 0},
      {"COM cannot be had", kNone, true, "", 0},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    control::ResetControls();
    if (row.before != kNone) {
      ASSERT_EQ(CoInitializeEx(nullptr, DWORD(row.before)), S_OK);
    }
    const std::string modelBefore = control::ThreadComModel();
    comBefore = control::ThreadComCount();
    if (row.fails) control::FailCall("CoInitializeEx", 1, E_OUTOFMEMORY);
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
    std::string during;
    host.paint = [&](int32_t, uint8_t*) { during = control::ThreadComModel(); };
    EXPECT_EQ(Export(host), !row.fails);
    EXPECT_EQ(during, row.during);
    EXPECT_EQ(control::CallCount("CoUninitialize"), row.takenBack);
    EXPECT_EQ(control::ThreadComModel(), modelBefore);
    const auto boxes = control::TakeMessageBoxes();
    ASSERT_EQ(boxes.size(), row.fails ? 1u : 0u);
    if (row.fails) {
      EXPECT_EQ(boxes[0].text, kStartupMessage);
    }
    ExpectNothingLeft();
    if (row.before != kNone) CoUninitialize();
  }
}

TEST_F(ExportRun, EachExportStartsAndShutsDownOnce) {
  for (int round = 1; round <= 2; ++round) {
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
    EXPECT_TRUE(Export(host));
    // The counts are left running between the rounds, so after round 2 both calls must stand at 2.
    // A start skipped or repeated in either round would show.
    EXPECT_EQ(control::CallCount("MFStartup"), round);
    EXPECT_EQ(control::CallCount("MFShutdown"), round);
    EXPECT_EQ(control::LiveStartups(), startupsBefore);
  }
}

// An export started through the plug-in table from inside the settings window's own
// loop, as the host's windows may do: the window goes first and the host window is enabled before Media Foundation
// starts, also when the export then fails.
TEST_F(ExportRun, ClosesAnOpenSettingsWindowFirst) {
  HINSTANCE const instance = reinterpret_cast<HINSTANCE>(0x7100);
  RegisterHostWindowClass(instance, u"ExportTestHost");
  PluginState.moduleInstance = instance;
  for (bool startupFails : {false, true}) {
    const HWND hostWindow = CreateWindowExW(0, u"ExportTestHost", u"Host", WS_CAPTION | WS_VISIBLE, 0, 0, 400, 300,
                                            nullptr, nullptr, instance, nullptr);
    ASSERT_NE(hostWindow, nullptr);
    EventLog log;
    FakeHost host(log, 64, 48, 30, 1, 2, 48000, 2);
    bool result = startupFails;
    std::vector<std::string> trace;
    control::QueueUserActions({[&] {
      control::ResetControls();
      if (startupFails) control::FailCall("MFStartup", 1, E_FAIL);
      host.job.savePath = path.c_str();
      control::StartTrace();
      result = WavelarkPluginTable.runExport(&host.job);
      trace = control::TakeTrace();
    }});
    EXPECT_TRUE(ShowSettings(hostWindow, instance));
    EXPECT_EQ(result, !startupFails);
    EXPECT_EQ(OpenSettingsWindow(), nullptr);
    EXPECT_EQ(DisabledHostWindow(), nullptr);
    EXPECT_TRUE(IsWindowEnabled(hostWindow));
    const auto at = [&](const std::string& name) {
      return std::find_if(trace.begin(), trace.end(),
                          [&](const std::string& call) { return call.rfind(name, 0) == 0; }) -
             trace.begin();
    };
    EXPECT_LT(at("DestroyWindow"), at("MFStartup"));
    EXPECT_LT(at("EnableWindow"), at("MFStartup"));
    control::TakeMessageBoxes();
    DestroyWindow(hostWindow);
  }
}

}  // namespace
