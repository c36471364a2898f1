#pragma once
// The sound of a media file as interleaved signed 16-bit samples at a chosen rate and
// channel count, on the timeline's clock: sample frame 0 is at the timeline's start
// (silence before the sound starts, sound before that instant left out), and every
// decoded block lies at its own time, silence filling a stretch the file holds no sound
// for. Read calls move forward; one that starts earlier than the last decodes again
// from the beginning. What is held stays within a block or two of the stretch asked
// for, however far off the sound lies.
#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "host/input/ffmpeg_handles.h"
#include "host/input/timeline_clock.h"

class FileAudioReader {
 public:
  // false with a reason when the file's sound cannot be decoded; a file without sound
  // opens with present() false. rate, channels: 0 keeps the file's own.
  // pictureParts: the parts of a joined recording as the file's pictures found them, which
  // its sound follows; null: the sound's own.
  bool Open(const std::string& path, int32_t rate, int32_t channels, std::string* error,
            const TimestampSegments* pictureParts = nullptr);
  // Where the sound lies on the file's clock, as far as the file really holds it.
  const TrackSpan& span() const { return span_; }
  // The file's time, in microseconds, of timeline sample frame 0.
  void StartTimelineAt(int64_t startUs) { startSeconds_ = static_cast<double>(startUs) / 1e6; }

  bool present() const { return stream_ >= 0; }
  int32_t rate() const { return rate_; }
  int32_t channels() const { return channels_; }

  // Up to length sample frames from start; read gets how many exist. Null past the end.
  const int16_t* Read(int32_t start, int32_t length, int32_t* read);
  // Packets the decoder refused; the sound goes on after each (silence where it was).
  int64_t decodeErrors() const { return decodeErrors_; }

 private:
  // Reads every packet once for the span the sound really covers, then starts over.
  bool MeasureSpan(std::string* error);
  bool Restart();
  // Adds the next decoded block to the held ones; false at the end.
  bool DecodeMore();
  // firstPosition: the sample frame the block's time puts it at; kRightAfter: right
  // after the block before.
  void Append(const uint8_t* const* data, int frames, int64_t firstPosition);
  static constexpr int64_t kRightAfter = INT64_MIN;

  struct Block {
    int64_t start;  // sample frame of samples[0]
    std::vector<int16_t> samples;
  };
  int64_t End(const Block& block) const { return block.start + static_cast<int64_t>(block.samples.size()) / channels_; }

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
  TimestampSegments segments_{{1, 1}};
  bool flushing_ = false;
  bool ended_ = false;
  int64_t decodeErrors_ = 0;
  int errorsInARow_ = 0;
  // Ascending, apart; none wholly before floor_.
  std::deque<Block> held_;
  int64_t floor_ = 0;      // the start of the last Read: nothing before it is kept
  int64_t soundEnd_ = -1;  // sample frame after the last one decoded; -1 before the first
  std::vector<uint8_t> converted_;
  std::vector<int16_t> out_;  // what the last Read gave
};
