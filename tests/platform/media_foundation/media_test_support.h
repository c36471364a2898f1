#pragma once
// Shared by the sink writer tests: media types as the plug-in declares them, frames
// of known content, and an MP4 read back through libavformat and libavcodec.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mf.h"
#include "tests/support/fresh_state_test.h"

namespace media_test {

// A released-on-scope-exit reference to a stand-in object.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    if (this != &other) {
      Reset();
      object_ = other.object_;
      other.object_ = nullptr;
    }
    return *this;
  }
  ~Ref() { Reset(); }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T** Out() {
    Reset();
    return &object_;
  }
  void Reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }

 private:
  T* object_ = nullptr;
};

struct VideoSpec {
  int width = 320;
  int height = 240;
  UINT32 rateNumerator = 30;
  UINT32 rateDenominator = 1;
  UINT32 bitrate = 1'000'000;
  UINT32 profile = eAVEncH264VProfile_High;
};

struct AudioSpec {
  UINT32 rate = 48'000;
  UINT32 channels = 2;
  UINT32 aacBytesPerSecond = 16'000;
};

// The types in the plug-in's order of attributes; an input type made with kNoStride has
// no MF_MT_DEFAULT_STRIDE.
inline constexpr int32_t kNoStride = INT32_MIN;
Ref<IMFMediaType> VideoOutputType(const VideoSpec& stream);
Ref<IMFMediaType> VideoInputType(const VideoSpec& stream, int32_t stride);
Ref<IMFMediaType> AudioOutputType(const AudioSpec& stream);
Ref<IMFMediaType> AudioInputType(const AudioSpec& stream);

// A started writer on `path` with the streams asked for, writing begun; -1 marks a stream not added.
struct OpenWriter {
  Ref<IMFSinkWriter> writer;
  DWORD video = 0;
  DWORD audio = 0;
};
OpenWriter BeginWriter(const std::string& path, const VideoSpec* video, const AudioSpec* audio);

// One sample of `bytes` through WriteSample.
HRESULT WriteBytes(IMFSinkWriter* writer, DWORD stream, const void* bytes, size_t size, LONGLONG time,
                   LONGLONG duration);

// B, G, R bytes, top row first: a gradient with a bright box that moves with `frame`.
std::vector<uint8_t> MovingPattern(int width, int height, int frame);
std::vector<uint8_t> SolidFrame(int width, int height, uint8_t blue, uint8_t green, uint8_t red);
// Interleaved 16-bit samples of a sine of `hertz` from sample frame `first` on.
std::vector<int16_t> Tone(int rate, int channels, int64_t first, int count, double hertz);

struct DecodedPicture {
  int64_t pts;  // in the stream's time base
  int64_t duration;
  std::vector<uint8_t> y, u, v;  // planes without padding; u and v are quarter size
};

struct ReadBack {
  // From the container, before any decoding.
  int streams = 0;
  int videoIndex = -1, audioIndex = -1;
  int width = 0, height = 0;
  int profile = 0;           // profile_idc: 66, 77, 100
  double videoTimeBase = 0;  // seconds per tick
  double frameRate = 0;      // average, from the track
  int containerMatrix = 0;   // AVColorSpace from the track
  int containerRange = 0;
  int64_t videoBytes = 0;
  std::map<int, int64_t> nalBytes;                // bytes of the video's NAL units by nal_unit_type
  std::vector<int64_t> videoPts, videoDurations;  // frames in presentation order, in ticks; the last
                                                  // duration is known to a millisecond only
  int keyframes = 0;
  int64_t longestKeyframeGapTicks = 0;
  int sampleRate = 0, channels = 0;
  int audioProfile = -1;    // MPEG-4 audio object type: 2 is AAC-LC
  double audioSeconds = 0;  // presentation span of the audio packets
  // From the decoder.
  int bitstreamMatrix = 0;  // AVColorSpace of the decoded frames (the VUI)
  std::vector<DecodedPicture> pictures;
  double audioRms = 0;  // of the decoded first channel
};
// `decodeVideo` false: container facts only.
ReadBack ReadMp4(const std::string& path, bool decodeVideo);

// A path for this test's output in a scratch folder the process keeps while it runs.
std::string TempPath(const std::string& name);
// Empties that folder.
void RemoveTempFiles();

// Initialises COM and starts Media Foundation; at the end checks that the test left no live object, writer,
// thread or start-up behind and removes its files.
class MediaTest : public FreshStateTest {
 protected:
  void SetUp() override;
  void TearDown() override;
};

}  // namespace media_test
