#pragma once
// The pictures of a media file by index, in the editor's form (blue, green, red; bottom
// row first), and when each is shown. Decodes forward from where it stands; an earlier or
// far later picture makes it seek to the key frame before it. The last few pictures
// handed out stay cached.
#include <cstdint>
#include <string>
#include <vector>

#include "host/ffmpeg_handles.h"
#include "host/timeline_clock.h"

class FileVideoReader {
 public:
  bool Open(const std::string& path, std::string* error);

  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int32_t frameCount() const { return static_cast<int32_t>(framePts_.size()); }
  // Presentation times in microseconds, ascending: when each picture comes on screen.
  const std::vector<int64_t>& frameTimesUs() const { return frameTimesUs_; }
  // The rates the stream states, most trusted first (none may be true of a variable one).
  std::vector<FrameRate> claimedRates() const;
  // How many pictures the file's header promises; 0 when it does not say.
  int64_t promisedFrames() const;

  // Null when the frame does not exist or cannot be decoded. A block stays valid
  // while fewer than kCacheSize other frames have been fetched.
  const uint8_t* Frame(int32_t index);

  static constexpr int kCacheSize = 6;

 private:
  bool IndexFrames(const std::string& path, std::string* error);
  bool SeekBefore(int32_t index);
  // Index of the next frame the decoder gives, now in frame_; -1 at the end.
  int32_t DecodeNext();
  const uint8_t* Keep(int32_t index);

  struct CachedFrame {
    int32_t index = -1;
    uint64_t lastUse = 0;
    std::vector<uint8_t> pixels;
  };

  FormatHandle format_;
  CodecHandle codec_;
  ScalerHandle scaler_;
  PacketHandle packet_;
  FrameHandle frame_;
  int stream_ = -1;
  int32_t width_ = 0;
  int32_t height_ = 0;
  std::vector<int64_t> framePts_;  // presentation order, stream time base
  std::vector<int64_t> frameTimesUs_;
  int32_t position_ = -1;          // index of the frame last decoded
  bool drained_ = false;           // the demuxer is at its end and the decoder flushed
  bool flushing_ = false;
  uint64_t uses_ = 0;
  CachedFrame cache_[kCacheSize];
};
