#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <thread>

#include "encoder/temporary_name.h"
#include "host/report/output_target.h"
#include "tests/host/export_process.h"
#include "tests/host/media_probe.h"
#include "tests/support/level_frames.h"

namespace {

size_t Lines(const std::string& text) { return static_cast<size_t>(std::count(text.begin(), text.end(), '\n')); }

TEST(WavelarkExport, BadOptionsExitWith2AndOneLineOfReason) {
  ExportProcess run("bad-options");
  std::string notPlugin = run.Path("notes.so");
  std::ofstream(notPlugin) << "text\n";
  std::string undecodable = run.Path("broken.mkv");
  std::ofstream(undecodable) << "not a video\n";
  struct Case {
    std::vector<std::string> args;
    const char* reason;
  };
  const Case cases[] = {
      {{"--size", "0x0"}, "WIDTHxHEIGHT"},
      {{"--size", "641x360"}, "even and above 0"},
      {{"--rate", "1/2"}, "at least 1 frame per second"},
      {{"--set", "Colour=1"}, "unknown setting"},
      {{"--set", "OutputFPS=sixty"}, "1 to 200"},
      {{"--input", run.Path("missing.mp4")}, "no such file"},
      {{"-o", run.Path("no/such/folder/out.mp4")}, "does not exist"},
      {{"--plugin", notPlugin}, "cannot load the plug-in"},
      {{"--plugin", "/lib/x86_64-linux-gnu/libm.so.6"}, "not an output plug-in"},
      {{"--input", undecodable, "--plugin", notPlugin}, "broken.mkv"},
      {{"--ouput", "x.mp4"}, "unknown option --ouput (did you mean --output?) (see --help)"},
      {{"--set", "VideoQuality", "70"}, "--set takes Key=Value as one word: --set VideoQuality=70"},
      {{"-i", run.Path("missing.mp4")}, "no such file"},
      {{"-i", ""}, "-i was given an empty value; it takes FILE"},
      {{"-q90"}, "the quality is --quality 90"},
      {{"--help=foo"}, "--help takes no value"},
      {{"--show-settings", "--check-windows"}, "use one of them"},
  };
  for (const Case& c : cases) {
    ProcessResult r = run.Run(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.args[0] << "\n" << r.err;
    EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
    EXPECT_EQ(Lines(r.err), 1u) << r.err;
  }
  EXPECT_EQ(FileSize(run.Path("wavelark-out.mp4")), -1) << "nothing is written after a usage error";
}

TEST(WavelarkExport, ExportsTheBuiltInTimelineAndReportsIt) {
  REQUIRE_PLUGIN();
  ExportProcess run("built-in");
  ProcessResult r =
      run.Run({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "2", "--set", "VideoQuality=50"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  for (const char* piece : {"画質:50 音声:128kbps", "h264 (High)", "aac (LC)", "320x240", "30.000 fps",
                            "frames         60\n", "48000 Hz, 2 channels", "duration"})
    EXPECT_NE(r.out.find(piece), std::string::npos) << piece << "\n" << r.out;
  DecodedMedia media = DecodeMedia(run.Path("wavelark-out.mp4"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), 60u);
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, 2.0, 0.05);
}

// A size the built-in timeline can fill: its bands are so easy that above about 1.2 MB in
// these 10 s of 640x360 libx264's finest quantizer leaves the file short, having no filler.
TEST(WavelarkExport, TargetSizeModeReportsTheSizeAskedAndReached) {
  REQUIRE_PLUGIN();
  ExportProcess run("target-size");
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--size", "640x360", "--seconds", "10", "--set",
                             "UseTargetSize=1", "--set", "TargetSizeMB=1", "-o", "sized.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("目標:1MB 音声:128kbps"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("1.00 MB asked"), std::string::npos) << r.out;
  double reached = static_cast<double>(FileSize(run.Path("sized.mp4"))) / 1048576.0;
  EXPECT_NEAR(reached, 1.0, 0.3);
  char expected[64];
  std::snprintf(expected, sizeof expected, "%.2f MB reached", reached);
  EXPECT_NE(r.out.find(expected), std::string::npos) << r.out;
}

// Frame i of the input: the upper half grey at this level, the lower half black.
int Level(int32_t frame) { return 20 + 4 * frame; }

TEST(WavelarkExport, InputFileIsCarriedThrough) {
  REQUIRE_PLUGIN();
  ExportProcess run("input");
  constexpr int32_t kWidth = 160, kHeight = 120, kFrames = 50;
  std::string raw = run.Path("frames.bgr");
  WriteLevelFrames(raw, kWidth, kHeight, kFrames, Level);
  std::string clip = run.Path("clip.mkv");
  std::string log;
  ASSERT_TRUE(RunCommand({"ffmpeg",     "-v",
                          "error",      "-y",
                          "-f",         "rawvideo",
                          "-pix_fmt",   "bgr24",
                          "-s",         "160x120",
                          "-r",         "25",
                          "-i",         raw,
                          "-f",         "lavfi",
                          "-i",         "aevalsrc=exprs=0.5*sin(2*PI*1000*t)*between(t\\,1\\,1.1):s=44100:d=2",
                          "-sws_flags", "bicubic+accurate_rnd+full_chroma_int",
                          "-c:v",       "libx264",
                          "-crf",       "10",
                          "-bf",        "2",
                          "-g",         "10",
                          "-pix_fmt",   "yuv420p",
                          "-c:a",       "libopus",
                          "-ac",        "2",
                          clip},
                         &log))
      << log;
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--input", clip, "-o", "from-input.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("160x120 at 25/1 fps, 50 frames, 48000 Hz 2 ch"), std::string::npos) << r.out;

  DecodedMedia media = DecodeMedia(run.Path("from-input.mp4"), true);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, kWidth);
  EXPECT_EQ(media.height, kHeight);
  ASSERT_EQ(media.frames.size(), static_cast<size_t>(kFrames));
  EXPECT_NEAR(media.frameTimes.back() - media.frameTimes.front(), 49.0 / 25.0, 0.001);
  EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, 2.0, 0.05);
  // The input's beep at 1 s comes out at 1 s, within one frame.
  std::vector<double> beeps = BeepStarts(media, 0.25);
  ASSERT_EQ(beeps.size(), 1u);
  EXPECT_NEAR(beeps[0] - media.frameTimes.front(), 1.0, 1.0 / 25);
  for (int32_t i = 0; i < kFrames; ++i) {
    const std::vector<uint8_t>& f = media.frames[static_cast<size_t>(i)];
    // Sampled away from the edge between the halves, which the encoder smears.
    int top = f[(kHeight / 4 * kWidth + kWidth / 2) * 3];
    int bottom = f[(kHeight * 3 / 4 * kWidth + kWidth / 2) * 3];
    EXPECT_NEAR(top, Level(i), 6) << "frame " << i;
    EXPECT_LE(bottom, 6) << "frame " << i;
  }
}

// A file without sound: its timeline line says so, not just the rate of the silence.
TEST(WavelarkExport, AnInputWithoutSoundIsSaidToHaveNone) {
  REQUIRE_PLUGIN();
  ExportProcess run("no-sound");
  const std::string clip = run.Path("picture-only.mkv");
  std::string log;
  ASSERT_TRUE(RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-t", "1",
                          "-c:v", "libx264", clip},
                         &log))
      << log;
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--input", clip, "-o", "silent.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("64x48 at 10/1 fps, 10 frames, no sound (silence at 48000 Hz 2 ch)"), std::string::npos)
      << r.out;
}

// Until a few seconds of frames have reached the disk, in the partial file or the target.
void WaitUntilWritten(const std::string& output, int64_t bytes) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::max(FileSize(output), FileSize(PartialPathFor(output))) < bytes &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

// The frames that the "stopped by" line gives as handed over, -1 without the line.
int StoppedAfter(const std::string& err, const std::string& cause, int* total) {
  int written = -1;
  size_t at = err.find("stopped by " + cause + " after ");
  if (at == std::string::npos) return -1;
  std::string format = "stopped by " + cause + " after %d of %d frames";
  if (std::sscanf(err.c_str() + at, format.c_str(), &written, total) != 2) return -1;
  return written;
}

// Flashes and beeps mark each whole second of the source: cut at 1.5 s, the part's come at
// 0.5 s and 1.5 s, picture and sound alike.
TEST(WavelarkExport, APartOfAnInputScaledIntoABox) {
  REQUIRE_PLUGIN();
  ExportProcess run("cut");
  const std::string plugin = run.PrivatePlugin();
  ProcessResult source = run.Run({"--plugin", plugin, "--size", "640x360", "--seconds", "4", "-o", "source.mp4"});
  ASSERT_EQ(source.exitCode, 0) << source.err;
  ProcessResult r = run.Run({"--plugin", plugin, "-i", run.Path("source.mp4"), "--start", "1.5", "--length", "2",
                             "--size", "320x320", "-o", "part.mp4"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.out.find("320x180 at "), std::string::npos) << r.out;
  DecodedMedia media = DecodeMedia(run.Path("part.mp4"));
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.width, 320);
  EXPECT_EQ(media.height, 180);
  EXPECT_EQ(media.frameTimes.size(), 60u);
  const std::vector<double> flashes = FlashStarts(media, 200.0), beeps = BeepStarts(media, 0.25);
  ASSERT_EQ(flashes.size(), 2u);
  ASSERT_EQ(beeps.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_NEAR(flashes[i], 0.5 + static_cast<double>(i), 0.02);
    EXPECT_NEAR(beeps[i], 0.5 + static_cast<double>(i), 0.02);
  }
  // A start that rounds to the frame past the last is refused naming where the last begins.
  const ProcessResult past = run.Run({"--plugin", plugin, "-i", run.Path("source.mp4"), "--start", "3.99"});
  EXPECT_EQ(past.exitCode, 2);
  EXPECT_NE(past.err.find("4.000 s long; the last frame starts at 3.967 s"), std::string::npos) << past.err;
}

// An answer printed into a full device is a failed run, said on standard error.
TEST(WavelarkExport, AnAnswerThatCannotBeWrittenIsAnError) {
  REQUIRE_PLUGIN();
  ExportProcess run("full-output");
  const std::string plugin = run.PrivatePlugin();
  StartOptions full;
  full.setup = [] {
    const int device = open("/dev/full", O_WRONLY);
    return device >= 0 && dup2(device, STDOUT_FILENO) == STDOUT_FILENO;
  };
  for (const std::vector<std::string>& args : {std::vector<std::string>{"--help"},
                                               {"--plugin", plugin, "--show-settings"},
                                               {"--plugin", plugin, "--check-windows", "--frames", "3"}}) {
    SCOPED_TRACE(args.back());
    const ProcessResult r = run.Run(args, 120.0, full);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_NE(r.err.find("cannot write the answer to standard output"), std::string::npos) << r.err;
  }
}

const std::vector<std::string> kLongExport = {"--size", "640x360", "--seconds", "600"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more) {
  args.insert(args.end(), more.begin(), more.end());
  return args;
}

struct StopSignalCase {
  int signal;
  int exitCode;
  const char* cause;
};
const StopSignalCase kStopSignals[] = {
    {SIGINT, 130, "Ctrl-C"},
    {SIGTERM, 143, "SIGTERM"},
    {SIGHUP, 129, "SIGHUP (the terminal was closed)"},
};

TEST(WavelarkExport, EachStopSignalFinishesAPlayableFileWithTheFramesWritten) {
  REQUIRE_PLUGIN();
  for (const StopSignalCase& c : kStopSignals) {
    SCOPED_TRACE(c.cause);
    ExportProcess run("stop-signal");
    std::string output = run.Path("stopped.mp4");
    // A stopped run in target-size mode was never to reach the size: no size is compared.
    pid_t pid = run.Start(With({"--plugin", run.PrivatePlugin(), "-o", output, "--target-size", "40"}, kLongExport));
    WaitUntilWritten(output, 100000);
    ASSERT_EQ(kill(pid, c.signal), 0);
    ProcessResult r = run.Wait(pid);
    ASSERT_EQ(r.exitCode, c.exitCode) << r.out << r.err;
    EXPECT_EQ(r.out.find("reached"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("asked for the whole timeline; the export was stopped before its end"), std::string::npos)
        << r.out;
    int total = -1;
    int written = StoppedAfter(r.err, c.cause, &total);
    EXPECT_EQ(total, 18000) << r.err;
    EXPECT_GT(written, 0) << r.err;
    EXPECT_LT(written, total);
    EXPECT_EQ(FileSize(PartialPathFor(output)), -1) << "the finished file took the partial file's place";

    DecodedMedia media = DecodeMedia(output);
    ASSERT_TRUE(media.ok) << media.error;
    EXPECT_EQ(media.frameTimes.size(), static_cast<size_t>(written));
    EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate, written / 30.0, 0.1);
    EXPECT_NE(r.out.find("frames         " + std::to_string(written) + "\n"), std::string::npos) << r.out;
  }
}

// The moment the handlers are in place, before the plug-in is even loaded: the run ends
// in order, before the export began (nothing written), before its first frame (nothing
// exported), or with a finished file of the frames written.
TEST(WavelarkExport, AStopSignalAtTheVeryStartEndsInOrder) {
  REQUIRE_PLUGIN();
  for (const StopSignalCase& c : kStopSignals) {
    SCOPED_TRACE(c.cause);
    ExportProcess run("stop-at-start");
    std::string output = run.Path("early.mp4");
    pid_t pid = run.Start(With({"--plugin", run.PrivatePlugin(), "-o", output}, kLongExport));
    ASSERT_TRUE(WaitForStopHandlers(pid));
    ASSERT_EQ(kill(pid, c.signal), 0);
    ProcessResult r = run.Wait(pid);
    ASSERT_EQ(r.exitCode, c.exitCode) << r.err;
    int total = -1;
    const int written = StoppedAfter(r.err, c.cause, &total);
    const bool beforeTheFirstFrame = r.err.find("stopped by " + std::string(c.cause) +
                                                " before the first frame; nothing was exported") != std::string::npos;
    if (written < 0 && beforeTheFirstFrame) {
      // Writing had begun: the plug-in finished a file of no sample, which it publishes
      // nowhere, and no file is left where there was none.
      EXPECT_NE(r.err.find("nothing was written to " + output), std::string::npos) << r.err;
      EXPECT_EQ(FileSize(output), -1);
    } else if (written < 0) {
      EXPECT_NE(r.err.find("stopped by " + std::string(c.cause) + " before the export began; nothing was written"),
                std::string::npos)
          << r.err;
      EXPECT_EQ(FileSize(output), -1);
    } else {
      DecodedMedia media = DecodeMedia(output);
      ASSERT_TRUE(media.ok) << media.error;
      EXPECT_EQ(media.frameTimes.size(), static_cast<size_t>(written));
    }
    EXPECT_EQ(FileSize(PartialPathFor(output)), -1);
  }
}

// Until the run's standard error holds `text`; false when 20 s went by first.
bool WaitForError(const ExportProcess& run, const std::string& text) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadFile(run.Path("stderr.txt")).find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

constexpr char kFinishingLine[] = "wavelark-export: finishing the file; a third signal ends at once\n";

// Signals of different kinds, each sent once the one before was taken (the second once
// it was counted, which its line tells), so that the order of counting is known.
void SendInTurn(const ExportProcess& run, pid_t pid, std::initializer_list<int> signals) {
  size_t sent = 0;
  for (int signal : signals) {
    ASSERT_EQ(kill(pid, signal), 0);
    if (++sent == signals.size()) return;
    ASSERT_TRUE(WaitUntilTaken(pid, signal));
    if (sent == 2) {
      ASSERT_TRUE(WaitForError(run, kFinishingLine));
    }
  }
}

// The second signal says that the file is being finished, and the run ends as after
// one: stopped by the first, with a finished file of the frames handed over.
TEST(WavelarkExport, ASecondSignalFinishesTheFileAsTheFirstDoes) {
  REQUIRE_PLUGIN();
  ExportProcess run("second-signal");
  std::string output = run.Path("twice.mp4");
  pid_t pid = run.Start(With({"--plugin", run.PrivatePlugin(), "-o", output}, kLongExport));
  WaitUntilWritten(output, 100000);
  SendInTurn(run, pid, {SIGINT, SIGHUP});
  ProcessResult r = run.Wait(pid);
  ASSERT_EQ(r.exitCode, 130) << r.err;
  EXPECT_NE(r.err.find(kFinishingLine), std::string::npos) << r.err;
  int total = -1;
  const int written = StoppedAfter(r.err, "Ctrl-C", &total);
  EXPECT_GT(written, 0) << r.err;
  EXPECT_EQ(FileSize(PartialPathFor(output)), -1);
  DecodedMedia media = DecodeMedia(output);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), static_cast<size_t>(written));
}

// The third signal ends the process there and then, by that signal itself. The target is
// not touched, and what was written is in the partial file, which plays under the FFmpeg
// personality and does not under the Windows one, as the last line says. The line names
// the file the export wrote, also when a named pipe at the first name had it write under
// the next.
TEST(WavelarkExport, AThirdSignalEndsAtOnceLeavingWhatWasWritten) {
  REQUIRE_PLUGIN();
  struct Case {
    bool windows, quiet, pipeInTheWay;
  };
  // -q holds back what the writer says, but never the signals' lines.
  for (const Case& c :
       {Case{false, false, false}, Case{true, false, false}, Case{false, true, false}, Case{false, false, true}}) {
    SCOPED_TRACE(std::string(c.windows ? "Windows personality" : "FFmpeg personality") + (c.quiet ? ", -q" : "") +
                 (c.pipeInTheWay ? ", a pipe at the first name" : ""));
    ExportProcess run(c.pipeInTheWay ? "third-signal-pipe" : c.windows ? "third-signal-windows" : "third-signal");
    std::string output = run.Path("cut.mp4");
    if (c.pipeInTheWay) {
      ASSERT_EQ(mkfifo(PartialPathFor(output).c_str(), 0600), 0);
    }
    const std::string partial = temporary_name::SlotNameOf(std::string_view(output), c.pipeInTheWay ? 1 : 0);
    StartOptions options;
    if (c.windows) options.setup = [] { return setenv("WAVELARK_PLATFORM", "windows", 1) == 0; };
    std::vector<std::string> args = With({"--plugin", run.PrivatePlugin(), "-o", output}, kLongExport);
    if (c.quiet) args.push_back("-q");
    pid_t pid = run.Start(args, options);
    WaitUntilWritten(partial, 400000);
    SendInTurn(run, pid, {SIGINT, SIGHUP, SIGTERM});
    ProcessResult r = run.Wait(pid);
    EXPECT_EQ(r.exitCode, 128 + SIGTERM) << "ended by the third signal itself\n" << r.err;
    EXPECT_NE(r.err.find(kFinishingLine), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("ended at once; what was written is in " + partial +
                         (c.windows ? ", which does not play" : ", playable up to its last whole second")),
              std::string::npos)
        << r.err;
    EXPECT_EQ(FileSize(output), -1) << "the target is never a broken file";
    DecodedMedia media = DecodeMedia(partial);
    ASSERT_EQ(media.ok, !c.windows) << media.error;
    if (c.windows) continue;
    EXPECT_GT(media.frameTimes.size(), 0u);
    EXPECT_NEAR(static_cast<double>(media.audio.size()) / media.audioRate,
                static_cast<double>(media.frameTimes.size()) / 30.0, 1.0);
  }
}

// Started under nohup, the run keeps SIGHUP ignored: a closed terminal does not stop it.
TEST(WavelarkExport, ASignalIgnoredAtStartStaysIgnored) {
  REQUIRE_PLUGIN();
  ExportProcess run("nohup");
  StartOptions underNohup;
  underNohup.setup = [] { return ::signal(SIGHUP, SIG_IGN) != SIG_ERR; };
  const std::string output = run.Path("kept-on.mp4");
  pid_t pid =
      run.Start({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "4", "-o", output}, underNohup);
  ASSERT_TRUE(WaitForStopHandlers(pid, {SIGINT, SIGTERM}));
  ASSERT_EQ(kill(pid, SIGHUP), 0);
  ProcessResult r = run.Wait(pid);
  ASSERT_EQ(r.exitCode, 0) << r.err;
  DecodedMedia media = DecodeMedia(output);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), 120u);
}

// Output read by a program that went away (`| head -c1`): the export goes on to a whole
// file and exits as the export went.
TEST(WavelarkExport, AClosedOutputStreamDoesNotStopTheExport) {
  REQUIRE_PLUGIN();
  ExportProcess run("closed-pipe");
  StartOptions intoClosedPipe;
  intoClosedPipe.setup = [] {
    int ends[2];
    if (pipe(ends) != 0) return false;
    close(ends[0]);
    return dup2(ends[1], STDOUT_FILENO) >= 0 && dup2(ends[1], STDERR_FILENO) >= 0;
  };
  const std::string output = run.Path("unread.mp4");
  ProcessResult r = run.Run({"--plugin", run.PrivatePlugin(), "--size", "320x240", "--seconds", "2", "-o", output},
                            120.0, intoClosedPipe);
  ASSERT_EQ(r.exitCode, 0);
  EXPECT_EQ(FileSize(PartialPathFor(output)), -1);
  DecodedMedia media = DecodeMedia(output);
  ASSERT_TRUE(media.ok) << media.error;
  EXPECT_EQ(media.frameTimes.size(), 60u);
}

// Each job a new user tries that the writer cannot take as asked ends in a line that
// names the cause: a usage error before the export, or the writer's own trace line.
TEST(WavelarkExport, EachJobTheWriterCannotTakeAsAskedNamesTheCause) {
  REQUIRE_PLUGIN();
  ExportProcess run("causes");
  const std::string plugin = run.PrivatePlugin();
  const std::string oddRate = run.Path("odd-rate.mkv");
  std::string log;
  ASSERT_TRUE(
      RunCommand({"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=64x48:rate=10", "-f", "lavfi", "-i",
                  "sine=sample_rate=22222", "-t", "1", "-c:v", "libx264", "-c:a", "pcm_s16le", oddRate},
                 &log))
      << log;
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* cause;     // null: nothing said at all
    bool windows = false;  // under the Windows personality of the writer
  };
  const Case cases[] = {
      // Quality mode has no lower limit: the writer raises the bitrate and says so.
      {{"--size", "2x2"}, 0, "IMFSinkWriter::BeginWriting: H.264 bitrate 11 bit/s raised to 1000 bit/s"},
      // -q: errors only, and the writer's notice is none.
      {{"--size", "2x2", "-q"}, 0, nullptr},
      {{"--size", "64x36", "--set", "VideoQuality=20"}, 0, "H.264 bitrate 795 bit/s raised to 1000 bit/s"},
      {{"--size", "64x36", "--audio-rate", "8000"},
       0,
       "AAC at 8000 Hz, 2 channels: 128 kbit/s asked, the encoder holds at most 96 kbit/s"},
      {{"--audio-rate", "22222"}, 2, "--audio-rate 22222: the AAC encoder takes 7350, 8000"},
      {{"--channels", "7"}, 2, "--channels 7: the AAC encoder takes 1 to 6 or 8 channels (it has no layout for 7)"},
      {{"--size", "16384x16384"}, 2, "H.264's highest level (6.2) holds at most 139264"},
      {{"--size", "8192x8192"}, 2, "holds at most 139264"},
      {{"-o", "clip.mov"}, 2, "the writer makes MP4 files only"},
      {{"-o", "clip.mkv"}, 2, "the writer makes MP4 files only"},
      {{"-o", "clip"}, 2, "the writer makes MP4 files only"},
      {{"--input", oddRate}, 2, "its sound is at 22222 Hz, and the AAC encoder takes"},
      // The plug-in's own plan, before the export: a bitrate it cannot give, a frame lost.
      {{"--size", "1920x1080", "--rate", "50000"},
       2,
       "wavelark-export: 1920x1080 at 50000 fps: the plug-in's quality asks for a video bitrate of 4295 Mbit/s or "
       "more"},
      {{"--size", "64x36", "--rate", "77"},
       0,
       "wavelark-export: warning: the plug-in writes 9 of the timeline's 10 frames"},
      // Past the Windows encoder's level at the rate written: refused before the export.
      {{"--size", "3840x2160", "--fps", "200"},
       2,
       "wavelark-export: 3840x2160 written at 200/1 fps: that is 6480000 macroblocks a second, and the highest "
       "level Windows' H.264 encoder lists (5.2) holds at most 2073600 (inferred: the levels the encoder lists end "
       "there); at most 64 fps fit at this size",
       true},
      // A size the sound alone outgrows: refused before ten minutes are exported.
      {{"--seconds", "600", "--size", "640x360", "--target-size", "1"},
       2,
       "a target size of 1.00 MB cannot be met: over 600.000 s the sound at 128 kbit/s alone takes 9.16 MB, and the "
       "plug-in gives the video at least half the size and at least 30 kbit/s, so the file would come to about 11.30 "
       "MB; at 128 kbit/s 1.00 MB holds 32 s (43 s with --audio-bitrate 96), and 600.000 s needs --target-size 19 or "
       "more"},
      {{"--seconds", "600", "--size", "640x360", "--target-size", "1", "--channels", "1", "--audio-bitrate", "96"},
       2,
       "over 600.000 s the sound at 96 kbit/s alone takes 6.87 MB"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"--plugin", plugin, "--frames", "10", "--set", "VideoQuality=80", "-y"};
    if (c.args[0] == "--input" || c.args[0] == "--seconds") args.erase(args.begin() + 2, args.begin() + 4);
    args.insert(args.end(), c.args.begin(), c.args.end());
    StartOptions options;
    if (c.windows) options.setup = [] { return setenv("WAVELARK_PLATFORM", "windows", 1) == 0; };
    ProcessResult r = run.Run(args, 120.0, options);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args[0] << " " << c.args.back() << "\n" << r.err;
    if (c.cause == nullptr)
      EXPECT_EQ(r.err + r.out, "");
    else
      EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
}

// The file causes only the writer or the replacement meets end the run with 1 and a line naming each; a
// folder this user may not write in is refused with 2 before anything is loaded. As root
// the runs become an ordinary user, for whom permissions bind.
TEST(WavelarkExport, EachFileTheWriterCannotMakeNamesTheCause) {
  REQUIRE_PLUGIN();
  ExportProcess run("file-causes");
  const std::string plugin = run.PrivatePlugin();
  const std::string lockedFolder = run.Path("locked"), readOnlyFile = run.Path("kept.mp4");
  std::filesystem::create_directory(lockedFolder);
  std::ofstream(readOnlyFile) << "earlier export\n";
  HandToChildUser(run.folder());
  chmod(lockedFolder.c_str(), 0555);
  chmod(readOnlyFile.c_str(), 0444);
  StartOptions asUser;
  asUser.setup = BecomeChildUser;
  struct Case {
    std::string output;
    int exitCode;
    std::string writerLine;  // the writer's own trace; empty: the writer made its file, or none was made
    std::string cause;       // wavelark-export's line
  };
  const std::string longName = run.Path(std::string(300, 'n') + ".mp4");
  const std::string readOnlyKept = run.Path("kept.partial.mp4");
  const Case cases[] = {
      {lockedFolder + "/out.mp4", 2, "",
       "--output " + lockedFolder + "/out.mp4: permission denied: the folder " + lockedFolder + "/ cannot be written"},
      {readOnlyFile, 1, "",
       "permission denied: " + readOnlyFile + " is read-only; the finished export (0.1 s) is in " + readOnlyKept +
           "; the earlier " + readOnlyFile + " is untouched"},
      // Written under the plug-in's short name, it cannot take a name the file system refuses.
      {longName, 1, "",
       "the finished export (0.1 s) is in " + temporary_name::TemporaryNameOf(std::string_view(longName)) +
           "; nothing was written to " + longName},
  };
  for (const Case& c : cases) {
    ProcessResult r =
        run.Run({"--plugin", plugin, "--size", "64x64", "--frames", "3", "-y", "-o", c.output}, 120.0, asUser);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.output << "\n" << r.err;
    if (!c.writerLine.empty()) {
      EXPECT_NE(r.err.find("MFCreateSinkWriterFromURL: " + c.writerLine + "\n"), std::string::npos) << r.err;
    }
    EXPECT_NE(r.err.find(c.cause), std::string::npos) << r.err;
  }
  EXPECT_EQ(std::filesystem::file_size(readOnlyFile), 15u) << "the earlier file is kept";
  EXPECT_EQ(DecodeMedia(readOnlyKept).frameTimes.size(), 3u) << "the finished file is kept beside it";
  chmod(lockedFolder.c_str(), 0755);
}

TEST(WavelarkExport, TargetSizeReportUsesThePluginsSizeAndSaysWhyItMissed) {
  REQUIRE_PLUGIN();
  ExportProcess run("target-aim");
  const std::string plugin = run.PrivatePlugin();
  // Edited by hand: the plug-in reads nan as its default size, 100 MB.
  std::ofstream(run.Path("Wavelark.ini")) << "[Settings]\nUseTargetSize=1\nTargetSizeMB=nan\n";
  ProcessResult r = run.Run({"--plugin", plugin, "--size", "64x64", "--frames", "20"});
  ASSERT_EQ(r.exitCode, 0) << r.out << r.err;
  EXPECT_NE(r.out.find("目標:100MB"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("100.00 MB asked"), std::string::npos) << r.out;
  // Under one whole second the plug-in takes its greatest bitrate, far below 100 MB.
  EXPECT_NE(r.out.find("smaller than asked: the size asks for more than the plug-in's greatest video bitrate"),
            std::string::npos)
      << r.out;
}

}  // namespace
