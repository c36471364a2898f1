#pragma once
// One FFmpeg encoder of a sink writer stream: libx264 for H.264, FFmpeg's own AAC-LC.
#include <functional>
#include <memory>

#include "platform/linux/ffmpeg/encoder_formats.h"

struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace standin {

// libx264's speed against quality, chosen by measurement at equal bitrates
// (bench/x264_preset_sweep.sh): the slower presets gave no better picture at a constant
// bitrate, the faster ones lost 0.3 to 1.5 dB.
inline constexpr const char* kX264Preset = "faster";
// Players seek to keyframes: at least one every this many seconds.
inline constexpr int kMaxKeyframeSeconds = 5;
// Video timestamps keep the caller's 100-ns units: nothing is rounded or renumbered.
inline constexpr int kVideoTicksPerSecond = 10'000'000;
// libx264 takes its bitrate in whole kbit/s; below one it has no bitrate and refuses to
// open. Bits per second.
inline constexpr uint32_t kMinVideoBitrate = 1000;

class MediaEncoder {
 public:
  explicit MediaEncoder(AVCodecContext* context);
  ~MediaEncoder();
  MediaEncoder(const MediaEncoder&) = delete;
  MediaEncoder& operator=(const MediaEncoder&) = delete;

  AVCodecContext* Context() const { return context_; }
  // Sends `frame` (null: the end of the stream) and hands every packet that is ready to
  // `deliver`, in the encoder's time base; a failure of `deliver` stops and is returned.
  HRESULT Encode(const AVFrame* frame, const std::function<HRESULT(AVPacket*)>& deliver);

 private:
  AVCodecContext* context_;
  AVPacket* packet_;
};

HRESULT OpenH264Encoder(const VideoStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder);
HRESULT OpenAacEncoder(const AudioStreamFormat& format, std::unique_ptr<MediaEncoder>* encoder);

}  // namespace standin
