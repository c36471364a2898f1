// How a writer ends: finalized, released without Finalize, or stopped by a failing disk.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/testing/fault_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/released_file_control.h"
#include "platform/testing/writer_personality.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;
namespace control = standin::testing;
using standin::WriterPersonality;

// Drives sink writers to the ways they can end and checks what remains: live threads and writers
// as `control` counts them, descriptors still open on the file, and what ReadMp4 finds in it. Most
// tests open a writer with one video and one audio stream, feed it through WriteSeconds, then
// finalize or release it. Faults are armed through `control` before the call they are meant to
// hit. State is checked straight after Finalize or Reset, with no wait, so those calls must
// themselves have finished the clean-up. The file-size limit is tested in a child process because
// it applies to a whole process.
class SinkWriterLifetime : public MediaTest {};

// One frame at 30 a second in Media Foundation's units of 100 ns; 30 of them come to 9,999,990,
// ten units short of a second.
constexpr LONGLONG kStep30 = 333'333;
const VideoSpec kVideo{.width = 320, .height = 240, .bitrate = 4'000'000};
const AudioSpec kAudio;

// Writes video samples and their audio for frames first .. first + frames - 1; the first
// failure of WriteSample, or S_OK.
HRESULT WriteSeconds(IMFSinkWriter* writer, const OpenWriter& open, int frames, int first = 0) {
  // `k` is the absolute frame number, so a call with `first` set continues the pattern, the tone
  // and the timestamps of an earlier call.
  for (int k = first; k < first + frames; ++k) {
    const auto picture = MovingPattern(kVideo.width, kVideo.height, k);
    if (const HRESULT r = WriteBytes(writer, open.video, picture.data(), picture.size(), k * kStep30, kStep30);
        FAILED(r))
      return r;
    // 48,000 / 30 = 1600 samples a channel last as long as one video frame, so slice `k` starts
    // where slice `k` - 1 ended. The size is doubled below because it counts 16-bit values, not
    // bytes.
    const auto tone = Tone(48'000, 2, k * 1600, 1600, 440);
    if (const HRESULT r = WriteBytes(writer, open.audio, tone.data(), tone.size() * 2, k * kStep30, kStep30); FAILED(r))
      return r;
  }
  return S_OK;
}

// Compares the link targets under /proc/self/fd with `path`, so `path` must be absolute and
// spelled as the kernel reports it.
bool ProcessHasOpen(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    // A descriptor may close between the listing and this read; the error_code form then gives an
    // empty path, which matches nothing, instead of throwing.
    if (std::filesystem::read_symlink(entry.path(), error) == path) return true;
  }
  return false;
}

TEST_F(SinkWriterLifetime, ALongExportAllocatesNoFrameMemoryAfterItsFirstFrames) {
  const std::string path = TempPath("steady.mp4");
  // The caller's one buffer, two queued, two being converted; one audio slice.
  constexpr long kMostInFlight = 6;
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  // Taken after the set-up, so only blocks made while samples are written count. The 180 frames
  // hand over 360 samples, far above the limit of 6 if released buffers were not used again.
  const long before = control::FreshBufferBlocks();
  ASSERT_EQ(WriteSeconds(open.writer.get(), open, 180), S_OK);
  // Each buffer released by the writer serves a later sample of the same size.
  EXPECT_LE(control::FreshBufferBlocks() - before, kMostInFlight);
  ASSERT_EQ(open.writer->Finalize(), S_OK);
  EXPECT_EQ(int(ReadMp4(path, false).videoPts.size()), 180);
}

// Released without Finalize, the export was abandoned: the threads end and the file is
// closed, as far as it was written.
TEST_F(SinkWriterLifetime, ReleaseWithoutFinalizeClosesTheFileAndEndsEveryThread) {
  const std::string path = TempPath("released.mp4");
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  ASSERT_EQ(WriteSeconds(open.writer.get(), open, 20), S_OK);
  // These checks show that the threads, the writer and the open file are visible to the probes, so
  // the zeros after the release mean something.
  EXPECT_GT(control::LiveWriterThreads(), 0);
  EXPECT_EQ(control::LiveSinkWriters(), 1);
  EXPECT_TRUE(ProcessHasOpen(path));
  open.writer.Reset();
  EXPECT_EQ(control::LiveWriterThreads(), 0);
  EXPECT_EQ(control::LiveSinkWriters(), 0);
  EXPECT_FALSE(ProcessHasOpen(path));
}

// The writer's media sink, shut down, closes the file at once, also under the Windows
// personality whose released writer keeps it open: the threads end, no later sample is
// taken, and a second Shutdown, from the same sink or another one asked for, answers
// MF_E_SHUTDOWN. Only the sink itself is given, and only as itself.
TEST_F(SinkWriterLifetime, TheMediaSinksShutdownClosesTheFileOnce) {
  control::SetWriterPersonality(WriterPersonality::kWindows);
  control::KeepReleasedWriterFiles(control::ReleasedFiles::kHeld);
  const std::string path = TempPath("shut.mp4");
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  ASSERT_EQ(WriteSeconds(open.writer.get(), open, 5), S_OK);
  IMFMediaSink* none = nullptr;
  EXPECT_EQ(open.writer->GetServiceForStream(open.video, GUID_NULL, IID_IMFMediaSink, reinterpret_cast<void**>(&none)),
            MF_E_UNSUPPORTED_SERVICE);
  EXPECT_EQ(open.writer->GetServiceForStream(MF_SINK_WRITER_MEDIASINK, MF_MT_SUBTYPE, IID_IMFMediaSink,
                                             reinterpret_cast<void**>(&none)),
            MF_E_UNSUPPORTED_SERVICE);
  EXPECT_EQ(none, nullptr);
  Ref<IMFMediaSink> sink, again;
  ASSERT_EQ(open.writer->GetServiceForStream(MF_SINK_WRITER_MEDIASINK, GUID_NULL, IID_IMFMediaSink,
                                             reinterpret_cast<void**>(sink.Out())),
            S_OK);
  EXPECT_TRUE(ProcessHasOpen(path));
  EXPECT_EQ(sink->Shutdown(), S_OK);
  EXPECT_FALSE(ProcessHasOpen(path));
  EXPECT_EQ(control::LiveWriterThreads(), 0);
  EXPECT_EQ(sink->Shutdown(), MF_E_SHUTDOWN);
  ASSERT_EQ(open.writer->GetServiceForStream(MF_SINK_WRITER_MEDIASINK, GUID_NULL, IID_IMFMediaSink,
                                             reinterpret_cast<void**>(again.Out())),
            S_OK);
  EXPECT_EQ(again->Shutdown(), MF_E_SHUTDOWN);
  EXPECT_EQ(WriteSeconds(open.writer.get(), open, 1, 5), MF_E_INVALIDREQUEST);
  open.writer.Reset();
  EXPECT_EQ(control::LiveSinkWriters(), 1);
  sink.Reset();
  again.Reset();
  EXPECT_EQ(control::LiveSinkWriters(), 0);
  EXPECT_EQ(control::HeldReleasedWriterFiles(), 0);
}

// The writer object is still held here, so its threads and the file must go at Finalize and not
// wait for the release.
TEST_F(SinkWriterLifetime, AfterFinalizeNothingMoreIsWrittenOrFinalized) {
  const std::string path = TempPath("twice.mp4");
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  ASSERT_EQ(WriteSeconds(open.writer.get(), open, 10), S_OK);
  ASSERT_EQ(open.writer->Finalize(), S_OK);
  EXPECT_EQ(control::LiveWriterThreads(), 0);
  EXPECT_FALSE(ProcessHasOpen(path));
  EXPECT_EQ(open.writer->Finalize(), MF_E_INVALIDREQUEST);
  // WriteSeconds returns at the first refusal, so this tries one video sample and does not reach
  // the audio.
  EXPECT_EQ(WriteSeconds(open.writer.get(), open, 1), MF_E_INVALIDREQUEST);
  EXPECT_EQ(ReadMp4(path, false).videoPts.size(), 10u);
}

TEST_F(SinkWriterLifetime, FinalizeBeforeWritingBeganFailsAndLeavesNoFile) {
  const std::string path = TempPath("never.mp4");
  Ref<IMFSinkWriter> writer;
  const std::u16string url(path.begin(), path.end());
  ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out()), S_OK);
  DWORD stream = 0;
  ASSERT_EQ(writer->AddStream(VideoOutputType(kVideo).get(), &stream), S_OK);
  // A stream was added but BeginWriting was not called, so there is nothing to complete; any
  // failure code will do.
  EXPECT_LT(writer->Finalize(), 0);
  writer.Reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(SinkWriterLifetime, NoSamplesStillMakeAFileThatOpens) {
  const std::string path = TempPath("empty.mp4");
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  EXPECT_EQ(open.writer->Finalize(), S_OK);
  EXPECT_TRUE(ReadMp4(path, false).videoPts.empty());
}

TEST_F(SinkWriterLifetime, AFailedOrThrowingCallChangesNothing) {
  const std::string path = TempPath("gate.mp4");
  Ref<IMFSinkWriter> writer;
  const std::u16string url(path.begin(), path.end());
  ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out()), S_OK);
  control::FailCall("IMFSinkWriter::AddStream", 1, E_OUTOFMEMORY);
  // The first stream gets index 0, so 7 shows whether the failed call wrote to its output.
  DWORD stream = 7;
  EXPECT_EQ(writer->AddStream(VideoOutputType(kVideo).get(), &stream), E_OUTOFMEMORY);
  EXPECT_EQ(stream, 7u);
  ASSERT_EQ(writer->AddStream(VideoOutputType(kVideo).get(), &stream), S_OK);
  // Index 0 on the retry shows that the failed call used up no stream.
  EXPECT_EQ(stream, 0u);
  ASSERT_EQ(writer->SetInputMediaType(stream, VideoInputType(kVideo, kVideo.width * 3).get(), nullptr), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const auto picture = MovingPattern(kVideo.width, kVideo.height, 0);
  // The second WriteSample throws and the third repeats its sample at the same time. Two pictures
  // in the file mean that the throwing call queued nothing; otherwise there would be three.
  control::ThrowOnCall("IMFSinkWriter::WriteSample", 2);
  EXPECT_EQ(WriteBytes(writer.get(), stream, picture.data(), picture.size(), 0, kStep30), S_OK);
  EXPECT_THROW(WriteBytes(writer.get(), stream, picture.data(), picture.size(), kStep30, kStep30), std::runtime_error);
  EXPECT_EQ(WriteBytes(writer.get(), stream, picture.data(), picture.size(), kStep30, kStep30), S_OK);
  EXPECT_EQ(writer->Finalize(), S_OK);
  EXPECT_EQ(ReadMp4(path, false).videoPts.size(), 2u);
}

// A disk that fills up at the header, in the middle, or at the index: WriteSample or
// Finalize reports it, nothing hangs, and releasing the writer still ends everything.
TEST_F(SinkWriterLifetime, AFailingFileWriteFailsWriteSampleOrFinalize) {
  constexpr HRESULT kDiskFull = static_cast<HRESULT>(0x80070070);
  for (const int nth : {1, 3, 40}) {
    SCOPED_TRACE(nth);
    control::ResetControls();
    // Armed before the writer exists, so file writes made during the set-up count towards `nth`
    // too.
    control::FailCall("SinkWriter::FileWrite", nth, kDiskFull);
    const std::string path = TempPath("full.mp4");
    Ref<IMFSinkWriter> writer;
    const std::u16string url(path.begin(), path.end());
    ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, writer.Out()), S_OK);
    OpenWriter open;
    ASSERT_EQ(writer->AddStream(VideoOutputType(kVideo).get(), &open.video), S_OK);
    ASSERT_EQ(writer->SetInputMediaType(open.video, VideoInputType(kVideo, kVideo.width * 3).get(), nullptr), S_OK);
    ASSERT_EQ(writer->AddStream(AudioOutputType(kAudio).get(), &open.audio), S_OK);
    ASSERT_EQ(writer->SetInputMediaType(open.audio, AudioInputType(kAudio).get(), nullptr), S_OK);
    // The set-up is spelled out to keep this result, since an early write may already fail here.
    // Finalize is called whatever happened before, but its result counts only if no earlier call
    // failed.
    HRESULT result = writer->BeginWriting();
    if (SUCCEEDED(result)) result = WriteSeconds(writer.get(), open, 60);
    const HRESULT finalized = writer->Finalize();
    if (SUCCEEDED(result)) result = finalized;
    EXPECT_EQ(result, kDiskFull);
    writer.Reset();
    EXPECT_EQ(control::LiveWriterThreads(), 0);
    EXPECT_FALSE(ProcessHasOpen(path));
  }
}

// In a child process: exits 0 when a file-size limit made the writer fail with the
// platform's "file too large" and left no thread behind.
[[noreturn]] void WriteUnderAFileSizeLimit(const std::string& path) {
  alarm(120);  // a hang ends the child, and the test fails
  // A write past RLIMIT_FSIZE raises SIGXFSZ, which by default kills the process; with the signal
  // ignored the write fails with EFBIG, which the writer can report.
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{64 * 1024, 64 * 1024};
  setrlimit(RLIMIT_FSIZE, &limit);
  OpenWriter open = BeginWriter(path, &kVideo, &kAudio);
  // Three seconds at 4 Mbit/s is nominally 1.5 MB, far beyond the limit of 65,536 bytes.
  HRESULT result = WriteSeconds(open.writer.get(), open, 90);
  const HRESULT finalized = open.writer->Finalize();
  if (SUCCEEDED(result)) result = finalized;
  open.writer.Reset();
  _exit(result == static_cast<HRESULT>(0x800700DF) && control::LiveWriterThreads() == 0 ? 0 : 1);
}

TEST_F(SinkWriterLifetime, AFileSizeLimitFailsTheWriterWithoutASignal) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // In the threadsafe style gtest runs the binary again for the child instead of going on from a
  // fork of a process that may have threads. The limit and the ignored signal stay in that child.
  EXPECT_EXIT(WriteUnderAFileSizeLimit(TempPath("limit.mp4")), ::testing::ExitedWithCode(0), "");
}

}  // namespace
