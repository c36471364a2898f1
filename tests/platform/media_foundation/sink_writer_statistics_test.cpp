// What the writer holds and has encoded, as IMFSinkWriter::GetStatistics reports it, and
// a writer that does not throttle its caller.
#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/testing/fault_control.h"
#include "platform/testing/writer_personality.h"
#include "tests/platform/media_foundation/media_test_support.h"

namespace {

using namespace media_test;
namespace control = standin::testing;

// 100-ns units per frame at 30 fps, truncated from 333,333.3. Frame 19, the last of the twenty,
// starts at 19 * 333,333 = 6,333,327.
constexpr LONGLONG kStep30 = 333'333;
constexpr int kFrames = 20;

class SinkWriterStatistics : public MediaTest {};

// Sets cb before the call, because GetStatistics refuses a structure whose size is wrong. A failed
// call is recorded against the test, but the structure is still returned, so the caller goes on.
MF_SINK_WRITER_STATISTICS StatisticsOf(IMFSinkWriter* writer, DWORD stream) {
  MF_SINK_WRITER_STATISTICS statistics{};
  statistics.cb = sizeof statistics;
  EXPECT_EQ(writer->GetStatistics(stream, &statistics), S_OK);
  return statistics;
}

// Windows, throttling off: with the encoder held at its first frame every WriteSample
// still returns, and the statistics count all of them as held; once the encoder goes
// on, every one is encoded and its packet processed.
TEST_F(SinkWriterStatistics, WithoutThrottlingSamplesQueueAndAreCounted) {
  control::SetWriterPersonality(standin::WriterPersonality::kWindows);
  const VideoSpec video;
  const std::string path = TempPath("unthrottled.mp4");
  Ref<IMFAttributes> attributes;
  ASSERT_EQ(MFCreateAttributes(attributes.Out(), 1), S_OK);
  attributes->SetUINT32(MF_SINK_WRITER_DISABLE_THROTTLING, 1);
  Ref<IMFSinkWriter> writer;
  const std::u16string url(path.begin(), path.end());
  ASSERT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, attributes.get(), writer.Out()),
            S_OK);
  DWORD stream = 0;
  ASSERT_EQ(writer->AddStream(VideoOutputType(video).get(), &stream), S_OK);
  ASSERT_EQ(writer->SetInputMediaType(stream, VideoInputType(video, video.width * 3).get(), nullptr), S_OK);
  ASSERT_EQ(writer->BeginWriting(), S_OK);
  const MF_SINK_WRITER_STATISTICS before = StatisticsOf(writer.get(), stream);
  EXPECT_EQ(before.qwNumSamplesReceived, 0u);

  std::promise<void> release;
  // The callback holds its own copy of the future, which takes a shared_future; a plain future can
  // only be moved.
  std::shared_future<void> released = release.get_future().share();
  control::RunOnCall("SinkWriter::VideoEncode", 1, [released] { released.wait(); });
  const std::vector<uint8_t> frame = MovingPattern(video.width, video.height, 0);
  // The writes run on their own thread, so this one can give up waiting and still let the encoder
  // go. The lambda borrows writer, frame and stream, which outlive it because writes is declared
  // after them.
  auto writes = std::async(std::launch::async, [&] {
    for (int k = 0; k < kFrames; ++k)
      if (FAILED(WriteBytes(writer.get(), stream, frame.data(), frame.size(), k * kStep30, kStep30))) return false;
    return true;
  });
  // A writer that throttles would still be waiting here, and for good.
  const bool returned = writes.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  // Not an ASSERT: returning before release.set_value() would make the destructor of writes wait
  // for a thread that is itself waiting for the encoder.
  EXPECT_TRUE(returned) << "WriteSample waited for the encoder";
  if (returned) {
    const MF_SINK_WRITER_STATISTICS held = StatisticsOf(writer.get(), stream);
    EXPECT_EQ(held.qwNumSamplesReceived, uint64_t(kFrames));
    EXPECT_EQ(held.qwNumSamplesEncoded, 0u);
    EXPECT_EQ(held.qwNumSamplesProcessed, 0u);
    // A frame counts as queued until it is processed, so the one the encoder is holding is
    // included: 20 whole frames.
    EXPECT_EQ(held.dwByteCountQueued, DWORD(kFrames * frame.size()));
    EXPECT_EQ(held.llLastTimestampReceived, (kFrames - 1) * kStep30);
  }
  // Has to come before writes.get(), which would never return if the writer were throttling.
  release.set_value();
  EXPECT_TRUE(writes.get());
  // Finalize waits for the queue to be encoded, so the counts after it are final; they can still
  // be read then.
  ASSERT_EQ(writer->Finalize(), S_OK);
  const MF_SINK_WRITER_STATISTICS done = StatisticsOf(writer.get(), stream);
  EXPECT_EQ(done.qwNumSamplesReceived, uint64_t(kFrames));
  EXPECT_EQ(done.qwNumSamplesEncoded, uint64_t(kFrames));
  EXPECT_EQ(done.qwNumSamplesProcessed, uint64_t(kFrames));
  EXPECT_EQ(done.dwByteCountQueued, 0u);
  EXPECT_EQ(done.llLastTimestampEncoded, (kFrames - 1) * kStep30);
  EXPECT_GT(done.qwByteCountProcessed, 0u);
}

TEST_F(SinkWriterStatistics, RefusesAWrongSizeAStreamNotThereAndNoPlace) {
  const VideoSpec video;
  OpenWriter open = BeginWriter(TempPath("calls.mp4"), &video, nullptr);
  ASSERT_TRUE(open.writer.get());
  MF_SINK_WRITER_STATISTICS statistics{};
  // One byte short, with a good pointer and stream, so only the size can be the reason for the
  // refusal.
  statistics.cb = sizeof statistics - 1;
  EXPECT_EQ(open.writer->GetStatistics(open.video, &statistics), E_INVALIDARG);
  EXPECT_EQ(open.writer->GetStatistics(open.video, nullptr), E_POINTER);
  statistics.cb = sizeof statistics;
  // The size is right again, and the writer has only the video stream, so the next index names
  // none.
  EXPECT_EQ(open.writer->GetStatistics(open.video + 1, &statistics), MF_E_INVALIDSTREAMNUMBER);
  EXPECT_EQ(open.writer->Finalize(), S_OK);
}

}  // namespace
