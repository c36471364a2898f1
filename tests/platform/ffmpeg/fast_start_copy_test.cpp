// The finished copy of a fragmented MP4 (the fast-start copy), apart from the writer: it
// is one ordinary MP4 with its index before the media data, every picture decodes, and
// each track ends where the written one did; a read or write that fails anywhere in it
// fails the copy with that failure, and the fragmented file stays as it was.
#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include "platform/linux/ffmpeg/fast_start_copy.h"
#include "platform/linux/ffmpeg/file_errors.h"
#include "platform/linux/ffmpeg/media_encoder.h"
#include "platform/linux/ffmpeg/mp4_file.h"
#include "platform/testing/fault_control.h"
#include "tests/support/mp4_probe.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace control = standin::testing;
namespace fs = std::filesystem;
using standin::MediaEncoder;
using standin::Mp4File;

constexpr int kFrames = 60;
constexpr int64_t kStep = 333'333;  // 100-ns units: 30 frames a second
// The last picture stays up for this many frames' time, as a caller's longer last sample
// does: the copy must keep that, not end it a frame after it shows.
constexpr int64_t kLastPictureSteps = 4;
constexpr int64_t kPictureEnd = (kFrames - 1 + kLastPictureSteps) * kStep;
constexpr int kSampleRate = 48'000;
constexpr int kSamplesPerFrame = kSampleRate / 30;

std::string Contents(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

struct Frame {
  void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
using FramePtr = std::unique_ptr<AVFrame, Frame>;

FramePtr NewFrame(const AVCodecContext* encoder) {
  FramePtr frame(av_frame_alloc());
  if (encoder->codec_type == AVMEDIA_TYPE_VIDEO) {
    frame->format = encoder->pix_fmt;
    frame->width = encoder->width;
    frame->height = encoder->height;
  } else {
    frame->format = encoder->sample_fmt;
    frame->nb_samples = encoder->frame_size;
    frame->sample_rate = encoder->sample_rate;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
  }
  return av_frame_get_buffer(frame.get(), 0) == 0 ? std::move(frame) : nullptr;
}

// What the fragmented file is made of.
struct Source {
  const char* what;
  bool picture;
  bool bFrames;
  bool sound;
};

// Writes the fragmented file the writer would, into `fd`: 2 s of noise at 30 fps (dense,
// so the file is a few buffers long), its last picture held longer, and 2 s of a 440 Hz
// tone, given frame by frame, picture and sound side by side. `file` keeps the tracks as
// the muxer set them up.
HRESULT WriteFragmented(const Source& source, int fd, std::unique_ptr<Mp4File>* file) {
  if (const HRESULT created = Mp4File::Create(fd, {.fragmented = true, .editLists = true}, file); FAILED(created))
    return created;
  std::unique_ptr<MediaEncoder> video, audio;
  int videoTrack = -1, audioTrack = -1;
  HRESULT result = S_OK;
  if (source.picture) {
    const standin::VideoStreamFormat format{.width = 320,
                                            .height = 240,
                                            .rateNumerator = 30,
                                            .rateDenominator = 1,
                                            .bitrate = 8'000'000,
                                            .profile = standin::kH264High,
                                            .averageHeldClose = true,
                                            .maxBitrate = 0,
                                            .bufferBits = 0,
                                            .bFrames = source.bFrames,
                                            .cabac = true,
                                            .averageHalfBlends = true};
    result = standin::OpenH264Encoder(format, &video);
    if (SUCCEEDED(result)) result = (*file)->AddStream(video->Context(), &videoTrack);
  }
  if (SUCCEEDED(result) && source.sound) {
    result = standin::OpenAacEncoder({.sampleRate = kSampleRate, .channels = 2, .bytesPerSecond = 16'000}, &audio);
    if (SUCCEEDED(result)) result = (*file)->AddStream(audio->Context(), &audioTrack);
  }
  if (SUCCEEDED(result)) result = (*file)->WriteHeader();
  if (FAILED(result)) return result;
  const auto deliverTo = [&](int track, const MediaEncoder* encoder) {
    return [&, track, encoder](AVPacket* packet) {
      if (track == videoTrack)
        packet->duration = packet->pts == (kFrames - 1) * kStep ? kLastPictureSteps * kStep : kStep;
      return (*file)->Write(track, packet, encoder->Context()->time_base);
    };
  };
  FramePtr picture = video ? NewFrame(video->Context()) : nullptr;
  FramePtr sound = audio ? NewFrame(audio->Context()) : nullptr;
  uint32_t noise = 1;
  int64_t samples = 0;  // sample frames given to the AAC encoder
  for (int k = 0; k < kFrames && SUCCEEDED(result); ++k) {
    if (picture) {
      av_frame_make_writable(picture.get());
      for (int plane = 0; plane < 3; ++plane)
        for (int y = 0; y < picture->height >> (plane ? 1 : 0); ++y)
          for (int x = 0; x < picture->width >> (plane ? 1 : 0); ++x) {
            noise = noise * 1'103'515'245 + 12'345;
            picture->data[plane][y * picture->linesize[plane] + x] = uint8_t(noise >> 24);
          }
      picture->pts = k * kStep;
      result = video->Encode(picture.get(), deliverTo(videoTrack, video.get()));
      (*file)->NoteInput(videoTrack, (k + 1) * kStep / 10);
    }
    // The sound up to the end of this picture, in AAC frames, the last one short.
    const int64_t until = int64_t(k + 1) * kSamplesPerFrame;
    const bool last = k + 1 == kFrames;
    while (sound && SUCCEEDED(result) && (until - samples >= sound->nb_samples || (last && until > samples))) {
      av_frame_make_writable(sound.get());
      sound->nb_samples = int(std::min<int64_t>(audio->Context()->frame_size, until - samples));
      for (int i = 0; i < sound->nb_samples; ++i)
        for (int ch = 0; ch < 2; ++ch)
          reinterpret_cast<float*>(sound->extended_data[ch])[i] =
              0.5f * float(std::sin(2 * M_PI * 440 * double(samples + i) / kSampleRate));
      sound->pts = samples;
      samples += sound->nb_samples;
      result = audio->Encode(sound.get(), deliverTo(audioTrack, audio.get()));
      (*file)->NoteInput(audioTrack, samples * 1'000'000 / kSampleRate);
    }
  }
  if (SUCCEEDED(result) && video) result = video->Encode(nullptr, deliverTo(videoTrack, video.get()));
  if (SUCCEEDED(result) && audio) result = audio->Encode(nullptr, deliverTo(audioTrack, audio.get()));
  return SUCCEEDED(result) ? (*file)->Finish() : result;
}

class FastStartCopy : public ::testing::Test {
 protected:
  void SetUp() override {
    av_log_set_level(AV_LOG_QUIET);
    control::ResetControls();
  }
  void TearDown() override { control::ResetControls(); }

  // The fragmented file of `source`, written and open.
  void Write(const Source& source) {
    fragmented_ = (folder_.Path() / "fragmented.mp4").string();
    if (fragmentedFd_ >= 0) ::close(fragmentedFd_);
    fragmentedFd_ = ::open(fragmented_.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fragmentedFd_, 0);
    ASSERT_EQ(WriteFragmented(source, fragmentedFd_, &file_), S_OK);
    written_ = Contents(fragmented_);
  }

  // Copies it into a new file at `path`.
  HRESULT Copy(const std::string& path) const {
    const int out = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) return E_FAIL;
    const HRESULT copied = standin::WriteFastStartCopy(file_->Format(), file_->TrackEnds(), fragmentedFd_, out);
    ::close(out);
    return copied;
  }

  void ExpectTheFragmentedFileAsWritten() const { EXPECT_TRUE(Contents(fragmented_) == written_); }

  ~FastStartCopy() override {
    if (fragmentedFd_ >= 0) ::close(fragmentedFd_);
  }

  ScratchFolder folder_{"fast_start_copy_test"};
  std::string fragmented_;
  int fragmentedFd_ = -1;
  std::unique_ptr<Mp4File> file_;
  std::string written_;
};

// Picture and sound, with or without B-frames, or either alone: the copy is an ordinary
// MP4, index first, and plays as long as what was written, each track to its own end.
TEST_F(FastStartCopy, TheCopyHasItsIndexFirstAndEndsWhereTheWrittenFileDid) {
  for (const Source& source :
       {Source{"picture with B-frames, sound", true, true, true},
        Source{"picture without B-frames", true, false, false}, Source{"sound alone", false, false, true}}) {
    SCOPED_TRACE(source.what);
    Write(source);
    const std::string copy = (folder_.Path() / "copy.mp4").string();
    ASSERT_EQ(Copy(copy), S_OK);
    ExpectTheFragmentedFileAsWritten();
    const std::vector<std::string> boxes = mp4_probe::TopLevelBoxes(copy);
    EXPECT_LT(mp4_probe::IndexOf(boxes, "moov"), boxes.size());
    EXPECT_LT(mp4_probe::IndexOf(boxes, "moov"), mp4_probe::IndexOf(boxes, "mdat"));
    EXPECT_EQ(mp4_probe::IndexOf(boxes, "moof"), boxes.size()) << "not fragmented";
    const mp4_probe::File probed = mp4_probe::Probe(copy);
    ASSERT_TRUE(probed.opened);
    EXPECT_EQ(probed.video.present, source.picture);
    EXPECT_EQ(probed.audio.present, source.sound);
    if (source.picture) {
      EXPECT_EQ(probed.video.times.size(), size_t(kFrames));
      EXPECT_EQ(mp4_probe::DecodePictures(copy, kFrames + 1).size(), size_t(kFrames));
      EXPECT_NEAR(double(probed.video.end), double(kPictureEnd), 10'000.0) << "to the millisecond";
    }
    if (source.sound) {
      EXPECT_NEAR(double(probed.audio.end), double(kFrames * kStep), 10'000.0) << "to the millisecond";
    }
  }
}

// Failing the first, a middle or the last of the copy's reads (of the fragmented file,
// then of the copy itself as the index moves to the front), of its writes, or its sync:
// the copy fails with what failed, never a copy cut short, and the fragmented file is
// untouched.
TEST_F(FastStartCopy, AFailedReadOrWriteFailsTheCopyAndLeavesTheFragmentedFile) {
  Write({"picture with B-frames, sound", true, true, true});
  control::ResetControls();
  ASSERT_EQ(Copy((folder_.Path() / "whole.mp4").string()), S_OK);
  const int reads = control::CallCount("SinkWriter::FileRead");
  const int writes = control::CallCount("SinkWriter::FileWrite");
  ASSERT_GE(reads, 12) << "buffers of the fragmented file, then of the copy";
  ASSERT_GE(writes, 3);
  struct Case {
    const char* operation;
    int nth;
    HRESULT failure;
  };
  // The fragmented file is read first, then, as the copy's trailer is written, the copy:
  // its last few reads are the second pass.
  const HRESULT denied = E_ACCESSDENIED;
  const HRESULT full = standin::kDiskFull;
  const char* reading = "SinkWriter::FileRead";
  const char* writing = "SinkWriter::FileWrite";
  for (const Case& c :
       {Case{reading, 1, denied}, Case{reading, reads / 4, denied}, Case{reading, reads / 2, denied},
        Case{reading, reads - 4, denied}, Case{reading, reads, denied}, Case{writing, 1, full},
        Case{writing, writes / 2, full}, Case{writing, writes, full}, Case{"SinkWriter::FileSync", 1, full}}) {
    SCOPED_TRACE(std::string(c.operation) + " " + std::to_string(c.nth));
    control::ResetControls();
    control::FailCall(c.operation, c.nth, c.failure);
    EXPECT_EQ(Copy((folder_.Path() / "failed.mp4").string()), c.failure);
    ExpectTheFragmentedFileAsWritten();
  }
}

}  // namespace
