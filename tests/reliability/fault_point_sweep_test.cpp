// Every stand-in operation of a user's short working day (load the settings, export one
// second at 320x240, save the settings) made to fail, and separately to throw, at each
// of its calls in turn; plus the export's working-buffer allocation. Each run must end
// as the plug-in's contracts say and leave nothing of Media Foundation behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "encoder/export_messages.h"
#include "encoder/export_run.h"
#include "mf.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/message_box_log.h"
#include "platform/testing/module_path_control.h"
#include "settings/export_settings.h"
#include "settings/plugin_state.h"
#include "settings/settings_file.h"
#include "standin/utf16_conversion.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fake_host.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/settings_record.h"
#include "win32.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;
using reliability::MediaLeftovers;

constexpr int32_t kWidth = 320;
constexpr int32_t kHeight = 240;

const std::u16string kStartupMessage = export_messages::kStartup;
const std::u16string kSetupMessage = export_messages::kSetup;

// The user's file before the day: a custom 24 fps from a 30 fps source, so the export
// blends, and a section of someone else's that no save may lose.
const std::string kSettingsBefore =
    "[Other]\nKeep=this line\n"
    "[Settings]\nVideoQuality=50\nAudioBitrate=96\nUseTargetSize=0\nTargetSizeMB=42.5\nUseCustomFPS=1\nOutputFPS=24\n";
const ExportSettingsRecord kLoaded{50, 96, false, 42.5, true, 24};
// What the settings window stores before it saves.
const ExportSettingsRecord kEdited{61, 192, true, 12.5, false, 25};

// In the order SaveSettings writes them, with the file's value before and after.
struct SavedKey {
  const char16_t* key;
  const char16_t* before;
  const char16_t* after;
};
const SavedKey kSavedKeys[] = {
    {u"VideoQuality", u"50", u"61"},          {u"AudioBitrate", u"96", u"192"}, {u"UseTargetSize", u"0", u"1"},
    {u"TargetSizeMB", u"42.5", u"12.500000"}, {u"UseCustomFPS", u"1", u"0"},    {u"OutputFPS", u"24", u"25"},
};

enum class Phase { kLoad, kSetup, kWriting, kSave };

struct FaultPoint {
  std::string operation;
  int call;  // 1-based over the whole day
  Phase phase;
};

enum class Mode { kFail, kThrow };

struct DayResult {
  bool exported = false;
  std::vector<control::MessageBoxRecord> boxes;
  ExportSettingsRecord loaded;
  std::map<std::u16string, std::u16string> savedKeys;  // as the file holds them after the day
  std::u16string otherKey;                             // the other section's key after the day
  std::string fileAfterSave;
  std::vector<std::string> folderEntries;
  bool strayFile = false;  // a settings file in the current folder
  mp4_probe::File video;
  bool partialLeft = false;  // the export's partial file beside the target
  mp4_probe::File partial;
  int expectedVideoFrames = 0;
  MediaLeftovers left{};
};

class FaultPointSweep : public FreshStateTest {
 protected:
  static void SetUpTestSuite() {
    scratch_ = new ScratchFolder;
    // Without the library's own path there is no settings file; nothing may land in
    // the current folder instead, which the sweep makes its own to see it.
    fs::create_directories(scratch_->Path() / "cwd");
    previousFolder_ = fs::current_path();
    fs::current_path(scratch_->Path() / "cwd");
  }
  static void TearDownTestSuite() {
    fs::current_path(previousFolder_);
    delete scratch_;
  }

  fs::path Folder() const { return scratch_->Path() / "plugin"; }
  fs::path Ini() const { return Folder() / "Wavelark.ini"; }
  fs::path Output() const { return scratch_->Path() / "out.mp4"; }
  fs::path Partial() const { return scratch_->Path() / "out.partial.mp4"; }

  void Prepare() {
    fs::remove_all(Folder());
    fs::remove_all(scratch_->Path() / "cwd" / "Wavelark.ini");
    fs::remove(Output());
    fs::remove(Partial());
    fs::create_directories(Folder());
    reliability::WriteFile(Ini(), kSettingsBefore);
    control::SetModulePath((Folder() / "Wavelark.so").string());
    ExportSettings = ExportSettingsRecord{};
    PluginState = PluginStateRecord{};
    control::ResetControls();
    control::TakeMessageBoxes();
  }

  // One day. `plant` runs after the counters are cleared; with `trace`, the trace of
  // each phase is handed back so a clean day can say which call falls in which phase.
  template <class Plant>
  DayResult Day(Plant&& plant, std::vector<std::vector<std::string>>* trace = nullptr) {
    Prepare();
    plant();
    DayResult day;
    if (trace) control::StartTrace();
    LoadSettings();
    day.loaded = ExportSettings;
    if (trace) trace->push_back(control::TakeTrace()), control::StartTrace();
    {
      pump_test::EventLog log;
      pump_test::FakeHost host(log, kWidth, kHeight, 30, 1, 30, 48000, 2);
      const std::u16string path = standin::FromUtf8(Output().string());
      host.job.savePath = path.c_str();
      day.exported = RunExport(&host.job);
      day.expectedVideoFrames = ExportSettings.UseCustomFPS ? ExportSettings.OutputFPS : 30;
    }
    if (trace) trace->push_back(control::TakeTrace()), control::StartTrace();
    ExportSettings = kEdited;
    SaveSettings();
    if (trace) trace->push_back(control::TakeTrace());
    control::ResetControls();
    // A shutdown that threw never shut down: the platform's own would have, so the
    // sweep does it for it and checks what is left after that.
    if (control::LiveStartups() > 0) MFShutdown();
    day.left = reliability::MediaLeft();
    day.boxes = control::TakeMessageBoxes();
    for (const SavedKey& k : kSavedKeys) {
      WCHAR value[64] = {};
      const std::u16string file = standin::FromUtf8(Ini().string());
      GetPrivateProfileStringW(u"Settings", k.key, u"<missing>", value, 64, file.c_str());
      day.savedKeys[k.key] = value;
    }
    {
      WCHAR value[64] = {};
      const std::u16string file = standin::FromUtf8(Ini().string());
      GetPrivateProfileStringW(u"Other", u"Keep", u"<missing>", value, 64, file.c_str());
      day.otherKey = value;
    }
    day.fileAfterSave = reliability::ReadFile(Ini());
    for (const auto& entry : fs::directory_iterator(Folder())) day.folderEntries.push_back(entry.path().filename());
    day.strayFile = fs::exists(scratch_->Path() / "cwd" / "Wavelark.ini");
    if (fs::exists(Output())) day.video = mp4_probe::Probe(Output().string());
    day.partialLeft = fs::exists(Partial());
    if (day.partialLeft) day.partial = mp4_probe::Probe(Partial().string());
    control::ClearModulePath();
    return day;
  }

  // Each operation's calls in the clean day, with the phase of each call.
  std::vector<FaultPoint> CleanDayPoints() {
    std::vector<std::vector<std::string>> trace;
    const DayResult clean = Day([] {}, &trace);
    EXPECT_TRUE(clean.exported);
    EXPECT_EQ(clean.left, MediaLeftovers{}) << reliability::Describe(clean.left);
    std::map<std::string, int> calls;
    std::vector<FaultPoint> points;
    auto add = [&](const std::string& entry, Phase phase) {
      const std::string operation = entry.substr(0, entry.find('('));
      points.push_back({operation, ++calls[operation], phase});
    };
    for (const std::string& entry : trace[0]) add(entry, Phase::kLoad);
    bool begun = false;
    bool headerDone = false;
    for (const std::string& entry : trace[1]) {
      const bool fileWrite = entry.rfind("SinkWriter::FileWrite", 0) == 0;
      // BeginWriting writes the file's header on the calling thread before it returns;
      // the writer's threads start only after that.
      if (begun && !fileWrite) headerDone = true;
      add(entry, headerDone ? Phase::kWriting : Phase::kSetup);
      if (entry == "IMFSinkWriter::BeginWriting") begun = true;
    }
    for (const std::string& entry : trace[2]) add(entry, Phase::kSave);
    return points;
  }

  static ScratchFolder* scratch_;
  static fs::path previousFolder_;
};

ScratchFolder* FaultPointSweep::scratch_ = nullptr;
fs::path FaultPointSweep::previousFolder_;

// The points a run tries: every call in the full sweep; otherwise per operation the
// first, second and last call and two between them.
std::vector<FaultPoint> Sample(const std::vector<FaultPoint>& all) {
  if (reliability::FullSweep()) return all;
  std::map<std::string, std::vector<const FaultPoint*>> byOperation;
  for (const FaultPoint& p : all) byOperation[p.operation].push_back(&p);
  std::vector<FaultPoint> chosen;
  for (const auto& [operation, calls] : byOperation) {
    const int n = int(calls.size());
    std::set<int> picks = {1, 2, n, std::max(1, n / 3), std::max(1, 2 * n / 3)};
    for (int pick : picks)
      if (pick <= n) chosen.push_back(*calls[size_t(pick - 1)]);
  }
  return chosen;
}

bool IsTestedSetupStep(const std::string& operation) {
  static const std::set<std::string> tested = {"CoInitializeEx",
                                               "MFStartup",
                                               "MFCreateSinkWriterFromURL",
                                               "MFCreateMediaType",
                                               "IMFSinkWriter::AddStream",
                                               "IMFSinkWriter::SetInputMediaType",
                                               "IMFSinkWriter::BeginWriting"};
  return tested.count(operation) > 0;
}

// Where the stand-in platform itself cannot finish the file, no file can be asked for,
// and the export says so with false: its file calls, its encoders on the writer's own
// threads, and Finalize. Nothing then reaches the target, and nothing stays beside it.
bool BreaksTheFile(const std::string& operation) {
  return operation.rfind("SinkWriter::File", 0) == 0 || operation == "SinkWriter::VideoEncode" ||
         operation == "SinkWriter::AudioEncode" || operation == "IMFSinkWriter::Finalize";
}

// A failure of these makes the writer refuse that one sample (no length, no buffer, no
// time, or the refusal itself), and the first refusal ends the pump. Each is called once
// per sample, and video and audio samples take turns, so call n is sample n and the file
// keeps the n / 2 video samples before it.
bool EndsThePump(const std::string& operation) {
  static const std::set<std::string> refusing = {"IMFMediaBuffer::SetCurrentLength", "IMFSample::AddBuffer",
                                                 "IMFSample::SetSampleTime", "IMFSinkWriter::WriteSample"};
  return refusing.count(operation) > 0;
}

// The teardown's calls after Finalize: the media sink's shutdown, Media Foundation's and COM's.
bool ComesAfterTheFile(const std::string& operation) {
  static const std::set<std::string> teardown = {"IMFSinkWriter::GetServiceForStream", "IMFMediaSink::Shutdown",
                                                 "MFShutdown", "CoUninitialize"};
  return teardown.count(operation) > 0;
}

// The record LoadSettings leaves when the fault hit one of its calls.
ExportSettingsRecord ExpectedLoad(const FaultPoint& p, Mode mode) {
  ExportSettingsRecord expected = kLoaded;
  if (p.phase != Phase::kLoad) return expected;
  // A throw leaves the record as it was before loading, the defaults at attach; so does
  // a library path that cannot be had, which leaves no settings file to read.
  if (mode == Mode::kThrow || p.operation == "GetModuleFileNameW") return ExportSettingsRecord{};
  const ExportSettingsRecord defaults;
  if (p.operation == "GetPrivateProfileStringW") expected.TargetSizeMB = defaults.TargetSizeMB;
  if (p.operation == "GetPrivateProfileIntW") {
    switch (p.call) {
      case 1:
        expected.VideoQuality = defaults.VideoQuality;
        break;
      case 2:
        expected.AudioBitrate = defaults.AudioBitrate;
        break;
      case 3:
        expected.UseTargetSize = defaults.UseTargetSize;
        break;
      case 4:
        expected.UseCustomFPS = defaults.UseCustomFPS;
        break;
      case 5:
        expected.OutputFPS = defaults.OutputFPS;
        break;
    }
  }
  return expected;
}

// The number of keys of kSavedKeys (in order) that the save wrote, and whether one
// failed write among them stayed out.
struct ExpectedSave {
  size_t written = 6;
  int skipped = -1;  // index of the one key whose write failed, or -1
};

ExpectedSave ExpectedSaveOf(const FaultPoint& p, Mode mode, int moduleCallsBeforeSave) {
  ExpectedSave save;
  if (p.phase != Phase::kSave) return save;
  if (p.operation == "GetModuleFileNameW" && p.call > moduleCallsBeforeSave) {
    save.written = 0;
  } else if (p.operation == "WritePrivateProfileStringW") {
    if (mode == Mode::kThrow)
      save.written = size_t(p.call - 1);
    else
      save.skipped = p.call - 1;
  }
  return save;
}

std::string Name(const FaultPoint& p, Mode mode) {
  return std::string(mode == Mode::kFail ? "fail " : "throw at ") + p.operation + " call " + std::to_string(p.call);
}

TEST_F(FaultPointSweep, EveryCallFailingOrThrowingEndsAsTheContractsSay) {
  const std::vector<FaultPoint> all = CleanDayPoints();
  ASSERT_FALSE(HasFailure()) << "the clean day itself failed";
  int moduleCallsBeforeSave = 0;
  for (const FaultPoint& p : all)
    if (p.operation == "GetModuleFileNameW" && p.phase == Phase::kLoad) ++moduleCallsBeforeSave;
  // What the sweep must reach: each group the issue names.
  std::set<std::string> seen;
  for (const FaultPoint& p : all) seen.insert(p.operation);
  for (const char* needed :
       {"MFStartup", "MFShutdown", "MFCreateSinkWriterFromURL", "MFCreateMediaType", "MFCreateMemoryBuffer",
        "MFCreateSample", "IMFSinkWriter::WriteSample", "IMFSinkWriter::Finalize", "GetPrivateProfileIntW",
        "GetPrivateProfileStringW", "WritePrivateProfileStringW", "GetModuleFileNameW", "SinkWriter::FileWrite",
        "SinkWriter::VideoEncode", "SinkWriter::AudioEncode"})
    EXPECT_TRUE(seen.count(needed)) << needed << " never called on the clean day";

  std::vector<FaultPoint> points = Sample(all);
  reliability::Watchdog watchdog(std::chrono::seconds(120));
  int tried = 0;
  int survived = 0;
  for (Mode sweepMode : {Mode::kFail, Mode::kThrow}) {
    for (const FaultPoint& p : points) {
      Mode mode = sweepMode;
      // Release reports nothing and runs in destructors: no platform's Release throws.
      if (mode == Mode::kThrow && p.operation == "IUnknown::Release") continue;
      const Mode planted = mode;
      // The writer's file calls run inside FFmpeg, the writer's threads or its finish,
      // which no exception may cross: the stand-in turns a throw there into a failed
      // call, and so must the oracle.
      if (p.operation.rfind("SinkWriter::File", 0) == 0 || p.operation == "SinkWriter::FolderSync" ||
          p.operation == "SinkWriter::UnnamedFile")
        mode = Mode::kFail;
      const std::string name = Name(p, planted);
      SCOPED_TRACE(name);
      const int failuresBefore = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      ++tried;
      watchdog.Arm(name);
      DayResult day;
      EXPECT_NO_THROW(day = Day([&] {
                        if (planted == Mode::kFail)
                          control::FailCall(p.operation, p.call, E_FAIL);
                        else
                          control::ThrowOnCall(p.operation, p.call);
                      }));
      watchdog.Disarm();

      EXPECT_EQ(day.left, MediaLeftovers{}) << reliability::Describe(day.left);
      ExpectSettingsRecord(day.loaded, ExpectedLoad(p, mode));

      // The export's result and message.
      const bool setup = p.phase == Phase::kSetup;
      // The finished file could not take the target's place: it stays beside it, named.
      const bool replacementRefused = p.operation == "MoveFileExW" && mode == Mode::kFail;
      if (setup && mode == Mode::kThrow) {
        EXPECT_FALSE(day.exported);
        EXPECT_TRUE(day.boxes.empty());
      } else if (setup && (IsTestedSetupStep(p.operation) || !day.exported)) {
        // An untested set-up call (an attribute, a setter, a release) leaves the
        // writer to decide; when it refuses, the set-up message says so.
        EXPECT_FALSE(day.exported);
        // Without COM on the thread Media Foundation cannot be used: the start-up message.
        const std::u16string* message = p.operation == "MFStartup" || p.operation == "CoInitializeEx" ? &kStartupMessage
                                        : p.operation == "MFCreateSinkWriterFromURL"                  ? nullptr
                                                                                                      : &kSetupMessage;
        if (message) {
          ASSERT_EQ(day.boxes.size(), 1u);
          EXPECT_EQ(day.boxes[0].text, *message);
        } else {
          EXPECT_TRUE(day.boxes.empty());
        }
      } else if (replacementRefused) {
        EXPECT_FALSE(day.exported);
        ASSERT_EQ(day.boxes.size(), 1u);
        EXPECT_NE(day.boxes[0].text.find(standin::FromUtf8(Partial().string())), std::u16string::npos);
      } else if (p.phase == Phase::kWriting &&
                 (BreaksTheFile(p.operation) || (mode == Mode::kFail && EndsThePump(p.operation)) ||
                  (mode == Mode::kThrow && !ComesAfterTheFile(p.operation)))) {
        // Once writing began the result is whether every sample was taken and the file
        // finished; a throw out of the pump ends the export with false too. The
        // teardown's calls may throw: they come after the file is finished.
        EXPECT_FALSE(day.exported);
        EXPECT_TRUE(day.boxes.empty());
      } else {
        EXPECT_TRUE(day.exported);
        EXPECT_TRUE(day.boxes.empty());
      }
      // A finished export is at the target, with at most the one faulted sample missing.
      // Any other leaves no file, but for a finished one that could not replace the
      // target, or one that did and whose folder's sync then threw.
      const bool wrote = p.phase == Phase::kWriting || p.phase == Phase::kSave || p.phase == Phase::kLoad;
      if (day.exported) {
        EXPECT_TRUE(day.video.opened);
        EXPECT_FALSE(day.partialLeft);
        const int frames = int(day.video.video.times.size());
        if (wrote && mode == Mode::kFail) {
          EXPECT_TRUE(day.video.video.present);
          EXPECT_GE(frames, day.expectedVideoFrames - 1);
          EXPECT_LE(frames, day.expectedVideoFrames);
        }
      } else if (replacementRefused) {
        EXPECT_FALSE(fs::exists(Output()));
        EXPECT_TRUE(day.partial.opened);
        EXPECT_EQ(int(day.partial.video.times.size()), day.expectedVideoFrames);
      } else if (p.operation == "MoveFileExW::FolderSync") {
        EXPECT_TRUE(day.video.opened);
        EXPECT_FALSE(day.partialLeft);
      } else {
        EXPECT_FALSE(fs::exists(Output()));
        EXPECT_FALSE(day.partialLeft);
      }

      // The settings file: whole, the other section kept, no temporary file left.
      const ExpectedSave save = ExpectedSaveOf(p, mode, moduleCallsBeforeSave);
      for (size_t k = 0; k < std::size(kSavedKeys); ++k) {
        const bool written = k < save.written && int(k) != save.skipped;
        EXPECT_EQ(standin::ToUtf8(day.savedKeys[kSavedKeys[k].key]),
                  standin::ToUtf8(written ? kSavedKeys[k].after : kSavedKeys[k].before))
            << standin::ToUtf8(kSavedKeys[k].key);
      }
      EXPECT_EQ(standin::ToUtf8(day.otherKey), "this line") << day.fileAfterSave;
      EXPECT_EQ(day.folderEntries, std::vector<std::string>{"Wavelark.ini"});
      EXPECT_FALSE(day.strayFile);

      const int failuresAfter = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
      if (failuresAfter == failuresBefore) ++survived;
    }
  }
  std::printf("fault points: %d survived of %d tried (%zu calls on the clean day, %s sweep)\n", survived, tried,
              all.size(), reliability::FullSweep() ? "full" : "sampled");
  RecordProperty("fault_points_tried", tried);
  RecordProperty("fault_points_survived", survived);
}

}  // namespace
