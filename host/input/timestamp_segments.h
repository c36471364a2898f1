#pragma once
// Recordings joined end to end (a transport stream made by `cat a.ts b.ts`, a camera's
// spanned files) start their timestamps again where each part begins. Read as one
// clock, the second part would lie over the first; each part is moved on instead to
// where the one before ends. A forward jump stays what it is, a pause in the recording.
#include <cstdint>
#include <vector>

extern "C" {
#include <libavcodec/packet.h>
#include <libavutil/avutil.h>
#include <libavutil/rational.h>
}

class TimestampSegments {
 public:
  // timeBase: the stream's, in which its packets are stamped.
  explicit TimestampSegments(AVRational timeBase) : timeBase_(timeBase) {}

  // The parts found from here on are moved as the other stream of the file moves its
  // (its sound and pictures move together); a part the other lacks is moved on its own.
  void Follow(const TimestampSegments& other) { followed_ = &other; }
  // Each of the stream's packets in the order the file holds them, once, before Apply.
  void Note(const AVPacket& packet);

  // Moves a packet of the stream to where its part lies. A packet without a position
  // belongs to the part of the one before.
  void Apply(AVPacket* packet);

  // How many recordings the stream joins: 1 when its times never start again.
  int32_t recordings() const { return static_cast<int32_t>(parts_.size()) + 1; }

 private:
  struct Part {
    int64_t pos;   // byte position of its first packet
    int64_t move;  // added to its times, stream time base
  };
  int64_t MoveAt(int64_t pos) const;

  AVRational timeBase_;
  const TimestampSegments* followed_ = nullptr;
  std::vector<Part> parts_;            // the parts after the first, by position
  int64_t lastTime_ = AV_NOPTS_VALUE;  // decoding time of the last packet noted, moved
  int64_t lastStep_ = 0;               // and the step to it from the one before
  int64_t notedPos_ = -1;              // position of the last packet noted
  int64_t lastPos_ = -1;               // and of the last one applied
};
