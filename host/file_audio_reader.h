#pragma once
// The sound of a media file as interleaved signed 16-bit samples at a chosen rate and
// channel count, on the timeline's clock: sample frame 0 is at the timeline's start
// (silence before the sound starts, sound before that instant left out). Read calls move
// forward; one that starts earlier than the samples still held decodes again from the
// beginning.
#include <cstdint>
#include <string>
#include <vector>

#include "host/ffmpeg_handles.h"
#include "host/timeline_clock.h"

class FileAudioReader {
 public:
  // false with a reason when the file's sound cannot be decoded; a file without sound
  // opens with present() false. rate, channels: 0 keeps the file's own.
  bool Open(const std::string& path, int32_t rate, int32_t channels, std::string* error);
  // Where the sound lies on the file's clock, as far as the file really holds it.
  const TrackSpan& span() const { return span_; }
  // The file's time, in microseconds, of timeline sample frame 0.
  void StartTimelineAt(int64_t startUs) { startSeconds_ = static_cast<double>(startUs) / 1e6; }

  bool present() const { return stream_ >= 0; }
  int32_t rate() const { return rate_; }
  int32_t channels() const { return channels_; }

  // Up to length sample frames from start; read gets how many exist. Null past the end.
  const int16_t* Read(int32_t start, int32_t length, int32_t* read);

 private:
  // Reads every packet once for the span the sound really covers, then starts over.
  bool MeasureSpan(std::string* error);
  bool Restart();
  // Appends the next decoded block to the held samples; false at the end.
  bool DecodeMore();
  void Append(const uint8_t* const* data, int frames, int64_t firstPosition);

  std::string path_;
  FormatHandle format_;
  CodecHandle codec_;
  ResamplerHandle resampler_;
  PacketHandle packet_;
  FrameHandle frame_;
  int stream_ = -1;
  int32_t rate_ = 0;
  int32_t channels_ = 0;
  double startSeconds_ = 0.0;
  TrackSpan span_;
  bool placed_ = false;   // the first decoded block has been lined up
  bool flushing_ = false;
  bool ended_ = false;
  std::vector<int16_t> held_;
  int64_t heldStart_ = 0;  // sample frame of held_[0]
  std::vector<uint8_t> converted_;
};
