// SIGKILL at moments of a 20-second export of the built-in timeline, from its first
// frames to the replacement of the target, under both personalities of the writer.
// Whatever the moment, the target is untouched (absent, or the earlier file byte for
// byte). Under the FFmpeg personality the partial file decodes to the frames from the
// first on, missing at most the last 1.5 s, with each flash beside its beep; under the
// Windows one it does not play until it is finished, as on Windows. Each export runs in
// a child, which kills itself at its moment: the moments are counted in progress and in
// the platform's own calls, so every run hits the one it names.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "encoder/export_run.h"
#include "host/input/frame_source.h"
#include "host/run/host_callbacks.h"
#include "platform/testing/fault_control.h"
#include "platform/testing/writer_personality.h"
#include "settings/export_settings.h"
#include "standin/utf16_conversion.h"
#include "tests/host/media_probe.h"
#include "tests/reliability/reliability_support.h"
#include "tests/support/fresh_state_test.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;
using standin::WriterPersonality;

constexpr int32_t kRate = 30;
constexpr int32_t kFrames = 20 * kRate;
// What a partial file may lack at the end: the fragment being written and the frames
// in the encoder's look-ahead.
constexpr int32_t kMayLackFrames = 3 * kRate / 2;

// When the child kills itself: as the pump reports output frame `frame`, or at the
// `nth` call of `operation` after Finalize began (0 with "IMFSinkWriter::Finalize": at
// its start). The plug-in's replacement of the target comes after Finalize too.
struct Moment {
  int32_t frame = -1;
  std::string operation;
  int nth = 0;
  std::string Name() const {
    return frame >= 0 ? "frame " + std::to_string(frame) : operation + " call " + std::to_string(nth) + " in Finalize";
  }
};

int32_t gKillAtFrame = -1;
void (*gShowProgress)(int32_t, int32_t) = nullptr;

void ShowProgressOrDie(int32_t now, int32_t total) {
  if (now == gKillAtFrame) raise(SIGKILL);
  gShowProgress(now, total);
}

[[noreturn]] void Die() {
  raise(SIGKILL);
  _exit(3);
}

// In the child: exports to `target` and dies at `moment`; exits 0 if the export ended
// first, 2 if it could not start.
[[noreturn]] void ExportAndDie(const fs::path& target, const Moment& moment, WriterPersonality personality) {
  alarm(120);  // a hang ends the child, and the test fails
  control::ResetControls();
  control::SetWriterPersonality(personality);
  ExportSettings = ExportSettingsRecord{};
  SourceOptions options;
  options.width = 160;
  options.height = 90;
  options.frameCount = kFrames;
  SourceTimeline timeline{};
  std::string error;
  SourceHandle* handle = kBuiltinSource.open(options, &timeline, &error);
  if (handle == nullptr) _exit(2);
  std::FILE* quiet = std::fopen("/dev/null", "w");
  ProgressLine progress(quiet, false);
  const std::u16string path = standin::FromUtf8(target.string());
  OutputJob job = BindExport({&kBuiltinSource, handle, &progress}, timeline, path.c_str());
  gShowProgress = job.showProgress;
  job.showProgress = ShowProgressOrDie;
  gKillAtFrame = moment.frame;
  if (moment.frame < 0) {
    control::RunOnCall("IMFSinkWriter::Finalize", 1, [moment] {
      if (moment.nth == 0) Die();
      control::RunOnCall(moment.operation, moment.nth, [] { Die(); });
    });
  }
  RunExport(&job);
  _exit(0);
}

// The moments of a run: frames spread over the export, then the steps of Finalize (its
// start, the last fragment or the index written; the fast-start copy written and synced,
// its rename), and the replacement of the target.
std::vector<Moment> Moments(bool windows) {
  std::vector<Moment> moments;
  const int32_t step = reliability::FullSweep() ? 10 : 40;
  for (int32_t frame = 1; frame < kFrames; frame += step) moments.push_back({frame, "", 0});
  moments.push_back({-1, "IMFSinkWriter::Finalize", 0});
  const int writes = reliability::FullSweep() ? 12 : 4;
  for (int nth = 1; nth <= writes; nth += reliability::FullSweep() ? 1 : 3)
    moments.push_back({-1, "SinkWriter::FileWrite", nth});
  if (!windows) {
    moments.push_back({-1, "SinkWriter::FileSync", 2});
    moments.push_back({-1, "SinkWriter::FileReplace", 1});
  }
  moments.push_back({-1, "MoveFileExW", 1});
  return moments;
}

struct KillResult {
  bool killed = false;
  int32_t partialFrames = 0;
  double worstGap = 0;  // seconds between a flash and its beep
};

class KillSweep : public FreshStateTest, public ::testing::WithParamInterface<WriterPersonality> {
 protected:
  ScratchFolder scratch;
};

KillResult CheckAfterKill(const fs::path& target, const std::string& earlier, const Moment& moment, bool windows) {
  KillResult result;
  result.killed = true;
  if (earlier.empty())
    EXPECT_FALSE(fs::exists(target));
  else
    EXPECT_EQ(reliability::ReadFile(target), earlier);
  // Nothing else is left beside them: the finished copy has no name until it is whole,
  // and then only for the moment before its rename, hidden, as a whole file.
  for (const auto& entry : fs::directory_iterator(target.parent_path())) {
    const std::string name = entry.path().filename();
    if (name.rfind(".out.partial.mp4.finish-", 0) == 0)
      EXPECT_EQ(DecodeMedia(entry.path().string()).frameTimes.size(), size_t(kFrames));
    else
      EXPECT_TRUE(name == "out.mp4" || name == "out.partial.mp4") << name;
  }
  const fs::path partial = target.parent_path() / "out.partial.mp4";
  // Windows' file has its index written last: only a finished one plays, and then whole.
  const bool finished = moment.operation == "MoveFileExW";
  if (windows) {
    const bool plays = fs::exists(partial) && DecodeMedia(partial.string()).ok;
    EXPECT_EQ(plays, finished);
    if (finished) {
      EXPECT_EQ(DecodeMedia(partial.string()).frameTimes.size(), size_t(kFrames));
    }
    return result;
  }
  const int32_t reached = moment.frame >= 0 ? moment.frame : kFrames;
  const int32_t least = std::max(0, reached - kMayLackFrames);
  if (!fs::exists(partial) || fs::file_size(partial) == 0) {
    EXPECT_EQ(least, 0) << "no partial file, yet " << reached << " frames were handed over";
    return result;
  }
  const DecodedMedia media = DecodeMedia(partial.string());
  if (!media.ok) {
    // A file that holds no whole fragment yet is the only one that may not open.
    EXPECT_EQ(least, 0) << media.error;
    return result;
  }
  result.partialFrames = int32_t(media.frameTimes.size());
  EXPECT_GE(result.partialFrames, least);
  EXPECT_LE(result.partialFrames, kFrames);
  // A prefix: frame k at k/30 s, none missing, none out of order.
  for (size_t k = 0; k < media.frameTimes.size(); ++k)
    if (std::abs(media.frameTimes[k] - double(k) / kRate) > 0.001) {
      ADD_FAILURE() << "frame " << k << " at " << media.frameTimes[k] << " s";
      break;
    }
  // Sound and picture together: each flash within a frame of its beep, and the sound
  // reaching about as far as the picture.
  const std::vector<double> flashes = FlashStarts(media, 200.0);
  const std::vector<double> beeps = BeepStarts(media, 0.25);
  EXPECT_LE(std::abs(double(flashes.size()) - double(beeps.size())), 1.0);
  for (size_t k = 0; k < std::min(flashes.size(), beeps.size()); ++k) {
    result.worstGap = std::max(result.worstGap, std::abs(flashes[k] - beeps[k]));
    EXPECT_LE(std::abs(flashes[k] - beeps[k]), 1.0 / kRate + 0.001) << "second " << k;
  }
  const double videoEnd = double(media.frameTimes.size()) / kRate;
  const double audioEnd = media.audioStart + double(media.audio.size()) / media.audioRate;
  EXPECT_NEAR(audioEnd, videoEnd, 0.25);
  return result;
}

TEST_P(KillSweep, AKilledExportLeavesTheTargetAndWhatTheWriterWrote) {
  const bool windows = GetParam() == WriterPersonality::kWindows;
  const std::vector<Moment> moments = Moments(windows);
  int killed = 0;
  int partials = 0;
  int32_t mostLacking = 0;
  double worstGap = 0;
  for (size_t i = 0; i < moments.size(); ++i) {
    const Moment& moment = moments[i];
    SCOPED_TRACE(moment.Name());
    const fs::path folder = scratch.Path() / ("run" + std::to_string(i));
    fs::create_directories(folder);
    const fs::path target = folder / "out.mp4";
    // Every other run over an earlier export's file.
    const std::string earlier = i % 2 ? std::string("an earlier export, kept byte for byte") : std::string();
    if (!earlier.empty()) reliability::WriteFile(target, earlier);
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) ExportAndDie(target, moment, GetParam());
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
        << "the child was not killed at its moment (exit " << (WIFEXITED(status) ? WEXITSTATUS(status) : -1)
        << ", signal " << (WIFSIGNALED(status) ? WTERMSIG(status) : 0) << ")";
    const KillResult result = CheckAfterKill(target, earlier, moment, windows);
    killed += result.killed;
    if (result.partialFrames > 0) ++partials;
    const int32_t reached = moment.frame >= 0 ? moment.frame : kFrames;
    if (result.partialFrames > 0) mostLacking = std::max(mostLacking, reached - result.partialFrames);
    worstGap = std::max(worstGap, result.worstGap);
  }
  std::printf(
      "kill sweep (%s): %d kills of %zu moments, %d playable partial files, at most %d frames (%.2f s) "
      "lacking, worst flash-beep gap %.1f ms\n",
      windows ? "Windows" : "FFmpeg", killed, moments.size(), partials, mostLacking, double(mostLacking) / kRate,
      worstGap * 1000.0);
  RecordProperty("kills", killed);
  RecordProperty("most_frames_lacking", mostLacking);
}

INSTANTIATE_TEST_SUITE_P(Personalities, KillSweep,
                         ::testing::Values(WriterPersonality::kFfmpeg, WriterPersonality::kWindows),
                         [](const auto& param) {
                           return std::string(param.param == WriterPersonality::kWindows ? "Windows" : "Ffmpeg");
                         });

}  // namespace
