/*
 * Builds media types, feeds raw frames and PCM into a sink writer, and reads the finished MP4 back
 * for comparison. A test takes a path from TempPath, opens it with BeginWriter, pushes generated
 * content through WriteBytes, and after finalizing hands the same path to ReadMp4. That reader
 * takes the track facts from the container, then walks the packets once, decoding along the way,
 * and derives durations and keyframe gaps afterwards. MediaTest brackets each test with COM and
 * Media Foundation, and its TearDown expects the live-object counters to be back at zero before it
 * empties the shared scratch folder.
 */
#include "tests/platform/media_foundation/media_test_support.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

#include "platform/testing/com_control.h"
#include "platform/testing/media_control.h"
#include "platform/testing/released_file_control.h"
#include "tests/support/scratch_folder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace media_test {
namespace {

// Media Foundation keeps a frame size or a rate as one 64-bit attribute, the first number in the
// upper half: 320 by 240 becomes 320 << 32 | 240. `low` must fit in 32 bits or it would spill into
// `high`.
constexpr UINT64 Pack(UINT64 high, UINT64 low) { return (high << 32) | low; }

// The returned Ref holds the one reference the creation gave out. The check is an EXPECT because
// gtest's ASSERT macros need a function returning void.
Ref<IMFMediaType> NewType() {
  Ref<IMFMediaType> type;
  EXPECT_EQ(MFCreateMediaType(type.Out()), S_OK);
  return type;
}

// Owns its codec context and frees it on destruction, so it must not be copied; ReadMp4 keeps it
// behind a unique_ptr. The parameters bring the track's extradata along, which H.264 with
// length-prefixed units needs, and both they and the thread count have to be set before
// avcodec_open2.
struct Decoder {
  AVCodecContext* context = nullptr;
  explicit Decoder(const AVCodecParameters* parameters) {
    context = avcodec_alloc_context3(avcodec_find_decoder(parameters->codec_id));
    avcodec_parameters_to_context(context, parameters);
    context->thread_count = 4;
    EXPECT_EQ(avcodec_open2(context, nullptr, nullptr), 0);
  }
  ~Decoder() { avcodec_free_context(&context); }
};

// Goes row by row because linesize may exceed the width. With width 320 and linesize 384, row 2 is
// read from offset 768 and written to offset 640, so the result has no padding.
std::vector<uint8_t> Plane(const AVFrame* frame, int plane, int width, int height) {
  std::vector<uint8_t> bytes(size_t(width) * size_t(height));
  for (int row = 0; row < height; ++row)
    std::memcpy(bytes.data() + size_t(row) * size_t(width),
                frame->data[plane] + ptrdiff_t(row) * frame->linesize[plane], size_t(width));
  return bytes;
}

// The MP4 track's samples are NAL units each behind a 4-byte big-endian length (the
// writer's avcC says so); a length that runs past the packet ends the walk.
void CountNalUnits(const uint8_t* data, int size, std::map<int, int64_t>* bytes) {
  // The bound leaves room for the length and at least one payload byte, since the unit type is
  // read from the byte after the length. With 10 bytes at offset 0, a length of 6 is counted and
  // ends the walk, while 7 stops it uncounted. A header byte of 0x65 counts as type 5, and the 4
  // length bytes are not included.
  for (int at = 0; at + 4 < size;) {
    const int64_t length = int64_t{data[at]} << 24 | data[at + 1] << 16 | data[at + 2] << 8 | data[at + 3];
    if (length < 1 || length > size - at - 4) return;
    (*bytes)[data[at + 4] & 0x1f] += length;
    at += 4 + int(length);
  }
}

}  // namespace

Ref<IMFMediaType> VideoOutputType(const VideoSpec& stream) {
  Ref<IMFMediaType> type = NewType();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_H264);
  type->SetUINT32(MF_MT_AVG_BITRATE, stream.bitrate);
  type->SetUINT64(MF_MT_FRAME_SIZE, Pack(UINT32(stream.width), UINT32(stream.height)));
  type->SetUINT64(MF_MT_FRAME_RATE, Pack(stream.rateNumerator, stream.rateDenominator));
  type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  type->SetUINT32(MF_MT_MPEG2_PROFILE, stream.profile);
  return type;
}

// The stride is signed but its attribute is a UINT32, so the bits are kept as they are: -960 is
// stored as 4294966336 and reads back as -960 once cast. A negative stride means the bottom row
// comes first in memory.
Ref<IMFMediaType> VideoInputType(const VideoSpec& stream, int32_t stride) {
  Ref<IMFMediaType> type = NewType();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
  type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_RGB24);
  type->SetUINT64(MF_MT_FRAME_SIZE, Pack(UINT32(stream.width), UINT32(stream.height)));
  type->SetUINT64(MF_MT_FRAME_RATE, Pack(stream.rateNumerator, stream.rateDenominator));
  type->SetUINT32(MF_MT_INTERLACE_MODE, MFVideoInterlace_Progressive);
  if (stride != kNoStride) type->SetUINT32(MF_MT_DEFAULT_STRIDE, static_cast<UINT32>(stride));
  return type;
}

Ref<IMFMediaType> AudioOutputType(const AudioSpec& stream) {
  Ref<IMFMediaType> type = NewType();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_AAC);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, stream.rate);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, stream.channels);
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, stream.aacBytesPerSecond);
  type->SetUINT32(MF_MT_AAC_AUDIO_PROFILE_LEVEL_INDICATION, 0x29);
  return type;
}

// The three derived values must agree with 16-bit interleaved PCM: for 48000 Hz stereo the block
// is 4 bytes and the rate 192000 bytes per second.
Ref<IMFMediaType> AudioInputType(const AudioSpec& stream) {
  Ref<IMFMediaType> type = NewType();
  type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Audio);
  type->SetGUID(MF_MT_SUBTYPE, MFAudioFormat_PCM);
  type->SetUINT32(MF_MT_AUDIO_SAMPLES_PER_SECOND, stream.rate);
  type->SetUINT32(MF_MT_AUDIO_NUM_CHANNELS, stream.channels);
  type->SetUINT32(MF_MT_AUDIO_BITS_PER_SAMPLE, 16);
  type->SetUINT32(MF_MT_AUDIO_BLOCK_ALIGNMENT, stream.channels * 2);
  type->SetUINT32(MF_MT_AUDIO_AVG_BYTES_PER_SECOND, stream.rate * stream.channels * 2);
  return type;
}

// Either spec may be null to leave that stream out. The order matters: AddStream hands back the
// index that SetInputMediaType needs, and both come before BeginWriting, after which no stream can
// be added. The video stride is width * 3, positive, matching the unpadded top-first rows that
// MovingPattern and SolidFrame produce.
OpenWriter BeginWriter(const std::string& path, const VideoSpec* video, const AudioSpec* audio) {
  OpenWriter open;
  // Widens byte by byte without decoding UTF-8, so the path has to be ASCII.
  const std::u16string url(path.begin(), path.end());
  EXPECT_EQ(MFCreateSinkWriterFromURL(reinterpret_cast<LPCWSTR>(url.c_str()), nullptr, nullptr, open.writer.Out()),
            S_OK);
  // The failure is already recorded; the caller gets an empty writer and must check it before use.
  if (!open.writer.get()) return open;
  if (video) {
    EXPECT_EQ(open.writer->AddStream(VideoOutputType(*video).get(), &open.video), S_OK);
    EXPECT_EQ(open.writer->SetInputMediaType(open.video, VideoInputType(*video, video->width * 3).get(), nullptr),
              S_OK);
  }
  if (audio) {
    EXPECT_EQ(open.writer->AddStream(AudioOutputType(*audio).get(), &open.audio), S_OK);
    EXPECT_EQ(open.writer->SetInputMediaType(open.audio, AudioInputType(*audio).get(), nullptr), S_OK);
  }
  EXPECT_EQ(open.writer->BeginWriting(), S_OK);
  return open;
}

// Times and durations are in Media Foundation's 100-nanosecond units. A failure to make the buffer
// or the sample gives E_FAIL; otherwise the result is WriteSample's own, so tests can check the
// writer's error codes.
HRESULT WriteBytes(IMFSinkWriter* writer, DWORD stream, const void* bytes, size_t size, LONGLONG time,
                   LONGLONG duration) {
  Ref<IMFMediaBuffer> buffer;
  Ref<IMFSample> sample;
  BYTE* data = nullptr;
  if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(size), buffer.Out())) ||
      FAILED(buffer->Lock(&data, nullptr, nullptr)))
    return E_FAIL;
  std::memcpy(data, bytes, size);
  buffer->Unlock();
  // A new memory buffer has a current length of 0 whatever its capacity, so without this the
  // sample would carry no data.
  buffer->SetCurrentLength(static_cast<DWORD>(size));
  if (FAILED(MFCreateSample(sample.Out()))) return E_FAIL;
  sample->AddBuffer(buffer.get());
  sample->SetSampleTime(time);
  sample->SetSampleDuration(duration);
  return writer->WriteSample(stream, sample.get());
}

// Depends on nothing but its arguments, so a test can make the same frame again to compare with a
// decoded one. At 320 by 240 the box is 60 pixels wide and its left edge wraps at 260: frame 33
// puts it at 264 % 260 = 4. The max keeps the modulus above zero when the frame is no wider than
// the box.
std::vector<uint8_t> MovingPattern(int width, int height, int frame) {
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  const int boxSize = height / 4;
  const int boxX = (frame * 8) % std::max(1, width - boxSize);
  const int boxY = (frame * 3) % std::max(1, height - boxSize);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* pixel = &bytes[(size_t(y) * size_t(width) + size_t(x)) * 3];
      const bool inBox = x >= boxX && x < boxX + boxSize && y >= boxY && y < boxY + boxSize;
      // Evaluated left to right, so the remainder is scaled last and stays below 255: at width
      // 320, x = 319 in frame 0 gives 319 * 255 / 380 = 214. The red checks are 16 pixels wide,
      // alternate between 60 and 180, and swap every 4 frames.
      pixel[0] = static_cast<uint8_t>(inBox ? 230 : (x + frame * 2) % (width + 60) * 255 / (width + 60));
      pixel[1] = static_cast<uint8_t>(inBox ? 200 : y * 255 / height);
      pixel[2] = static_cast<uint8_t>(inBox ? 40 : ((x / 16 + y / 16 + frame / 4) % 2) * 120 + 60);
    }
  return bytes;
}

std::vector<uint8_t> SolidFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red) {
  std::vector<uint8_t> bytes(size_t(width) * size_t(height) * 3);
  for (size_t i = 0; i < bytes.size(); i += 3) {
    bytes[i] = blue;
    bytes[i + 1] = green;
    bytes[i + 2] = red;
  }
  return bytes;
}

// The phase comes from the absolute position `first + i`, so blocks made one after another join
// without a jump. The peak of 12000 is about 0.37 of full scale, which puts the RMS of a long tone
// near 0.26 in ReadMp4's float samples.
std::vector<int16_t> Tone(int rate, int channels, int64_t first, int count, double hertz) {
  std::vector<int16_t> samples(size_t(count) * size_t(channels));
  for (int i = 0; i < count; ++i) {
    const double value = 12000.0 * std::sin(2.0 * M_PI * hertz * double(first + i) / rate);
    for (int c = 0; c < channels; ++c) samples[size_t(i) * size_t(channels) + size_t(c)] = static_cast<int16_t>(value);
  }
  return samples;
}

// A file that cannot be opened fails the test and returns the defaults, with both stream indices
// at -1. If several tracks match a codec, the last one is described.
ReadBack ReadMp4(const std::string& path, bool decodeVideo) {
  ReadBack result;
  AVFormatContext* format = nullptr;
  if (avformat_open_input(&format, path.c_str(), nullptr, nullptr) != 0) {
    ADD_FAILURE() << "cannot open " << path;
    return result;
  }
  result.streams = static_cast<int>(format->nb_streams);
  for (unsigned i = 0; i < format->nb_streams; ++i) {
    const AVStream* stream = format->streams[i];
    const AVCodecParameters* parameters = stream->codecpar;
    if (parameters->codec_type == AVMEDIA_TYPE_VIDEO && parameters->codec_id == AV_CODEC_ID_H264) {
      result.videoIndex = static_cast<int>(i);
      result.width = parameters->width;
      result.height = parameters->height;
      // avcC: version, then profile_idc.
      result.profile = parameters->extradata_size > 1 ? parameters->extradata[1] : -1;
      result.videoTimeBase = av_q2d(stream->time_base);
      result.frameRate = av_q2d(stream->avg_frame_rate);
      result.containerMatrix = parameters->color_space;
      result.containerRange = parameters->color_range;
    } else if (parameters->codec_type == AVMEDIA_TYPE_AUDIO && parameters->codec_id == AV_CODEC_ID_AAC) {
      result.audioIndex = static_cast<int>(i);
      result.sampleRate = parameters->sample_rate;
      result.channels = parameters->ch_layout.nb_channels;
      // AudioSpecificConfig: the object type in the first five bits.
      result.audioProfile = parameters->extradata_size > 0 ? parameters->extradata[0] >> 3 : -1;
    }
  }
  // A null decoder means that its stream is not decoded. Audio is decoded whenever an AAC track
  // exists, even with `decodeVideo` false, and the packet loop relies on that when it uses `audio`
  // unchecked.
  std::unique_ptr<Decoder> video, audio;
  if (decodeVideo && result.videoIndex >= 0)
    video = std::make_unique<Decoder>(format->streams[result.videoIndex]->codecpar);
  if (result.audioIndex >= 0) audio = std::make_unique<Decoder>(format->streams[result.audioIndex]->codecpar);
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  std::vector<std::pair<int64_t, int64_t>> videoPackets;  // pts, duration
  std::vector<int64_t> keyPts;
  int64_t audioStart = INT64_MAX, audioEnd = INT64_MIN;
  double squares = 0;
  int64_t audioSamples = 0;
  // One packet may yield no picture or several, so this takes frames until the decoder has none
  // ready. Halving both chroma dimensions assumes 8-bit 4:2:0 pictures.
  const auto drainVideo = [&] {
    while (avcodec_receive_frame(video->context, frame) == 0) {
      result.bitstreamMatrix = frame->colorspace;
      const int w = frame->width, h = frame->height;
      result.pictures.push_back({frame->best_effort_timestamp, frame->pkt_duration, Plane(frame, 0, w, h),
                                 Plane(frame, 1, w / 2, h / 2), Plane(frame, 2, w / 2, h / 2)});
    }
  };
  // FFmpeg's AAC decoder gives planar floats, so the first plane is the first channel alone, and
  // `audioSamples` counts samples per channel.
  const auto drainAudio = [&] {
    while (avcodec_receive_frame(audio->context, frame) == 0) {
      const auto* samples = reinterpret_cast<const float*>(frame->extended_data[0]);
      for (int i = 0; i < frame->nb_samples; ++i) squares += double(samples[i]) * samples[i];
      audioSamples += frame->nb_samples;
    }
  };
  // Packets arrive in decoding order, so the timestamps gathered here are sorted before anything
  // is derived from them.
  while (av_read_frame(format, packet) == 0) {
    if (packet->stream_index == result.videoIndex) {
      videoPackets.emplace_back(packet->pts, packet->duration);
      result.videoBytes += packet->size;
      CountNalUnits(packet->data, packet->size, &result.nalBytes);
      if (packet->flags & AV_PKT_FLAG_KEY) keyPts.push_back(packet->pts);
      if (video && avcodec_send_packet(video->context, packet) == 0) drainVideo();
    } else if (packet->stream_index == result.audioIndex) {
      audioStart = std::min(audioStart, packet->pts);
      audioEnd = std::max(audioEnd, packet->pts + packet->duration);
      if (avcodec_send_packet(audio->context, packet) == 0) drainAudio();
    }
    av_packet_unref(packet);
  }
  if (video) {
    // A null packet tells the decoder that the input has ended, which releases the pictures it
    // still holds for reordering and threading. Without it the last frames would be missing from
    // `pictures`.
    avcodec_send_packet(video->context, nullptr);
    drainVideo();
  }
  // As an example of the span, packets running from -1024 to 48000 in ticks of 1/48000 count as
  // 1.0 second, not 1.02.
  if (audio) {
    avcodec_send_packet(audio->context, nullptr);
    drainAudio();
    // Presentation starts at 0: the encoder's priming frame before it is not heard.
    result.audioSeconds =
        double(audioEnd - std::max<int64_t>(0, audioStart)) * av_q2d(format->streams[result.audioIndex]->time_base);
    result.audioRms = audioSamples ? std::sqrt(squares / double(audioSamples)) : 0;
  }
  std::sort(videoPackets.begin(), videoPackets.end());
  // A frame lasts until the next one is shown; the last one until the file's presentation
  // ends, which the file gives in milliseconds. A file still being written gives no end:
  // its last frame lasts as long as the one before.
  const bool endKnown = format->duration != AV_NOPTS_VALUE;
  // The container's duration is in microseconds and is turned into stream ticks: 2000000 with a
  // time base of 1/30000 gives 60000, so a last frame at 59000 lasts 1000. With no video track the
  // value goes unused.
  const double end = endKnown ? double(format->duration) / AV_TIME_BASE / result.videoTimeBase : 0.0;
  for (size_t i = 0; i < videoPackets.size(); ++i) {
    result.videoPts.push_back(videoPackets[i].first);
    if (i + 1 < videoPackets.size())
      result.videoDurations.push_back(videoPackets[i + 1].first - videoPackets[i].first);
    else if (endKnown)
      result.videoDurations.push_back(std::llround(end) - videoPackets[i].first);
    else
      result.videoDurations.push_back(i > 0 ? result.videoDurations.back() : 0);
  }
  // The count is taken before the end of the video is appended as a closing mark. Keyframes at 0
  // and 30000 with an end at 75000 give gaps of 30000 and 45000, so the longest is 45000. With no
  // keyframe the gap stays 0.
  std::sort(keyPts.begin(), keyPts.end());
  result.keyframes = static_cast<int>(keyPts.size());
  if (!videoPackets.empty()) {
    keyPts.push_back(result.videoPts.back() + result.videoDurations.back());
    for (size_t i = 1; i < keyPts.size(); ++i)
      result.longestKeyframeGapTicks = std::max(result.longestKeyframeGapTicks, keyPts[i] - keyPts[i - 1]);
  }
  av_frame_free(&frame);
  av_packet_free(&packet);
  // Closing frees the streams too, so everything read through `format` has to come before this.
  avformat_close_input(&format);
  return result;
}

namespace {

// The process's own, for as long as it runs.
const std::filesystem::path& TempFolder() {
  static const ScratchFolder folder("media");
  return folder.Path();
}

}  // namespace

// Deletes the entries but keeps the folder, because TempFolder creates it once and later tests
// write there again.
void RemoveTempFiles() {
  for (const auto& entry : std::filesystem::directory_iterator(TempFolder())) std::filesystem::remove_all(entry.path());
}

// COM first, in the model Media Foundation recommends to an application of its own.
void MediaTest::SetUp() {
  // S_OK is demanded because a thread that already has COM gets S_FALSE, so an initialisation left
  // over by an earlier test shows up here.
  ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  ASSERT_EQ(MFStartup(MF_VERSION, MFSTARTUP_FULL), S_OK);
  // The writer's own tests make one writer after another at a name: what a caller meets
  // after the Release is the plug-in's tests' business.
  standin::testing::KeepReleasedWriterFiles(standin::testing::ReleasedFiles::kClosedAtRelease);
}

// Undoes SetUp in reverse order and reads the counters only after both shutdowns. They are
// EXPECTs, so one leak does not hide another and the files are still removed.
void MediaTest::TearDown() {
  FreshStateTest::TearDown();
  EXPECT_EQ(MFShutdown(), S_OK);
  CoUninitialize();
  EXPECT_EQ(standin::testing::ThreadComCount(), 0);
  EXPECT_EQ(standin::testing::LiveStartups(), 0);
  EXPECT_EQ(standin::testing::LiveMediaObjects(), 0);
  EXPECT_EQ(standin::testing::LiveSinkWriters(), 0);
  EXPECT_EQ(standin::testing::LiveWriterThreads(), 0);
  RemoveTempFiles();
}

// The suite and test names keep tests apart in the shared folder, while the same name within one
// test gives the same path again. Call it only while a test is running, since gtest has no current
// test info otherwise.
std::string TempPath(const std::string& name) {
  const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
  return (TempFolder() / (std::string(test->test_suite_name()) + "_" + test->name() + "_" + name)).string();
}

}  // namespace media_test
